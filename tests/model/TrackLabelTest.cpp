// Track labels on recorded calls: the label rectangle (centred, right-aligned, the upper staff
// of a grand staff), the drawn lines, the hit test and the label drags with and without the
// all-tracks modifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "model/DragTask.h"
#include "model/Track.h"
#include "model/ViewDragGlobals.h"

namespace {

// Records where each label line is drawn: "centred x y text" or "right x y text".
class LabelArtist : public drawtest::RecordingArtist {
public:
    // The first word names the alignment, so a test can filter the log by it and see which of the
    // two calls drew a line.
    void DrawTextCentered(int x, int y, const char* s) override {
        log.push_back("centred " + std::to_string(x) + " " + std::to_string(y) + " " + s);
    }
    void DrawTextRight(int x, int y, const char* s) override {
        log.push_back("right " + std::to_string(x) + " " + std::to_string(y) + " " + s);
    }
};

// A score fixture whose drawing goes to its own artist, labels, so that tests can read the text
// and place of what was drawn from labels.log.
class TrackLabel : public drawtest::ScoreDrawTest {
protected:
    void SetUp() override {
        ScoreDrawTest::SetUp();
        // This comes after the base set-up so that labels is the artist in force when a test
        // starts; the colour table and copy mode are then set on the new one.
        SetArtist(&labels);
        labels.InitColorTable();
        labels.SetCopyMode();
    }
    // Two tracks on two systems, both labels of both tracks switched on.
    void BuildTwo() {
        Build(2, {1, 1});
        // The comma in "Guitar,6-string" splits the name, so track 1 has a two-line label and
        // track 0 a one-line one.
        const char* names[][2] = {{"Flute", "Fl."}, {"Guitar,6-string", "Gtr."}};
        for (int t = 0; t < 2; ++t) {
            CTrack* tr = Track(t);
            tr->SetName(names[t][0]);
            tr->SetAbbreviation(names[t][1]);
            // Bit 0x01 switches on the full name and 0x02 the abbreviation. The OR keeps the
            // track's other flag bits.
            tr->SetTrackFlags(std::uint8_t(tr->GetTrackFlags() | 0x03));
            // The first argument picks the label: true for the full name, false for the
            // abbreviation. The x offset is -30 and the y offset 90.
            tr->SetLabelOffsets(true, -30, 90);
            tr->SetLabelOffsets(false, -30, 90);
        }
        s->score->textFont2.size = s->score->textFont3.size = 12;
        s->Line(0)->MakeCurrent();
    }
    CTrack* Track(int t) { return s->score->GetTrack(t); }
    // Rectangle of a track's label on one system: the full name on system 0, the abbreviation on a
    // later one. It makes that system current and leaves it so, which matters to a caller that
    // checks or relies on the current system afterwards.
    RECT Label(int t, int system) {
        s->Line(system)->MakeCurrent();
        RECT r;
        Track(t)->GetLabelRect(&r, system == 0);
        return r;
    }
    LabelArtist labels;
};

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

TEST_F(TrackLabel, RectangleStandsAtTheAnchorMovedByTheOffsets) {
    BuildTwo();
    // BuildTwo gives both label fonts the same size, so this one value serves the full names and
    // the abbreviations.
    const int size = s->score->textFont2.size;
    struct Case {
        int track, system;
        bool right, grand, hidden, switchedOff;
        // Expected text lines; 0 stands for an empty rectangle.
        int lines;
        const char* why;
    } cases[] = {
        {0, 0, false, false, false, false, 1, "one line centred on the anchor"},
        {1, 0, false, false, false, false, 2, "two lines: twice the height"},
        {1, 0, true, false, false, false, 2, "right-aligned: ends at the anchor"},
        {0, 1, false, false, false, false, 1, "the abbreviation on a later system"},
        {0, 0, false, true, false, false, 1, "the upper staff of a grand staff: half way down"},
        {0, 0, false, false, true, false, 0, "a hidden staff has no label"},
        {0, 1, false, false, false, true, 0, "the abbreviation switched off"},
    };
    // All cases share one score, so each pass sets alignment, clefs, bracket, visibility and flags
    // anew instead of relying on the pass before.
    for (const Case& c : cases) {
        s->score->trackNamesRightAligned = c.right;
        Track(0)->SetClef(0);
        Track(1)->SetClef(c.grand ? 1 : 0);
        s->Line(0)->SetBracket(c.grand ? 1 : 0, 0, 1, false);
        CStaff* st = s->Line(c.system)->GetStaff(c.track);
        st->SetShown(!c.hidden);
        Track(c.track)->SetTrackFlags(std::uint8_t(c.switchedOff ? 0x01 : 0x03));
        const bool first = c.system == 0;
        // The abbreviation gets offsets of its own, 60 and -120, while the full name stays at -30
        // and 90. Reading the wrong pair would therefore put the rectangle in the wrong place.
        Track(c.track)->SetLabelOffsets(first, first ? -30 : 60, first ? 90 : -120);
        const RECT r = Label(c.track, c.system);
        // Visibility and flags are put back before the check for no lines, because that branch
        // leaves the pass early.
        st->SetShown(true);
        Track(c.track)->SetTrackFlags(0x03);
        if (c.lines == 0) {
            EXPECT_TRUE(Empty(r)) << c.why;
            continue;
        }
        CLine* line = s->Line(c.system);
        const int x = line->GetNameX(st) + st->ScaleOffset(first ? -30 : 60);
        int refY = st->GetReferenceY();
        // Half the distance to the lower staff is added: with reference heights 100 and 180 the
        // label stands at 140, before its own offset.
        if (c.grand) refY += (line->GetStaff(1)->GetReferenceY() - refY) / 2;
        const int y = refY + st->ScaleOffset(first ? 90 : -120);
        // The height is the font size times the lines: 12 for "Flute" and 24 for the two-line
        // guitar name.
        EXPECT_EQ(r.bottom - r.top, size * c.lines) << c.why;
        EXPECT_GT(r.right - r.left, 2) << c.why;
        if (c.right)
            EXPECT_EQ(r.right, x) << c.why;
        else
            EXPECT_LE(std::abs((r.left + r.right) / 2 - x), 1) << c.why;
        // Integer halving can lose a unit, as (10 + 21) / 2 gives 15, so the centre may be off by
        // one.
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - y), 1) << c.why;
    }
}

TEST_F(TrackLabel, LinesCentreOnTheLabelsPlace) {
    BuildTwo();
    CStaff* st = s->Line(0)->GetStaff(1);
    const int step = labels.Scale(s->score->textFont2.size);
    // 300 and 200 are the anchor handed to DrawLabel below; the label's own offsets, scaled by the
    // staff, are added to it.
    const int x = 300 + st->ScaleOffset(-30), y = 200 + st->ScaleOffset(90);
    const auto at = [](const char* how, int x, int y, const char* text) {
        return std::string(how) + " " + std::to_string(x) + " " + std::to_string(y) + " " + text;
    };
    // The lines are spread evenly about y. With a step of 12, two lines stand at y - 6 and y + 6,
    // and three at y - 12, y and y + 12.
    const struct {
        const char* name;
        bool right;
        std::vector<std::string> want;
    } cases[] = {
        {"Flute", false, {at("centred", x, y, "Flute")}},
        {"Guitar,6-string", false, {at("centred", x, y - step / 2, "Guitar"), at("centred", x, y - step / 2 + step, "6-string")}},
        {"A,B,C", true, {at("right", x, y - step, "A"), at("right", x, y, "B"), at("right", x, y + step, "C")}},
    };
    for (const auto& c : cases) {
        Track(1)->SetName(c.name);
        s->score->trackNamesRightAligned = c.right;
        labels.log.clear();
        Track(1)->DrawLabel(300, 200, true);
        // The artist can log other calls too, so only the two kinds of label text are kept, in
        // drawing order.
        std::vector<std::string> got;
        for (const auto& l : labels.log)
            if (l.rfind("centred", 0) == 0 || l.rfind("right", 0) == 0) got.push_back(l);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // A label font never set (size 0) still spaces its lines: ten points apart.
    s->score->textFont2.size = s->score->textFont3.size = 0;
    // The last case above left right alignment on; the checks from here on expect centred lines.
    s->score->trackNamesRightAligned = 0;
    Track(1)->SetName("A,B");
    labels.log.clear();
    Track(1)->DrawLabel(300, 200, true);
    const int ten = labels.Scale(10);
    EXPECT_EQ(labels.Only("centred"), (std::vector<std::string>{at("centred", x, y - ten / 2, "A"),
                                                                 at("centred", x, y - ten / 2 + ten, "B")}));
    // Full names take the score's track-name font and abbreviations its abbreviation font, never
    // the staff's time-signature font (the music face at 24 points by default).
    s->score->staffLabelFont = FontRef{g_draw.defaultMusicFontRef.face, 24, 0, 0};
    // Sizes 12, 8 and 24 all differ, so the spacing of the lines shows which font was used. Both
    // labels need two lines for that, hence the comma in the abbreviation too.
    s->score->textFont2.size = 12;
    s->score->textFont3.size = 8;
    Track(1)->SetAbbreviation("a,b");
    for (const bool first : {true, false}) {
        const int step = labels.Scale(first ? 12 : 8);
        labels.log.clear();
        Track(1)->DrawLabel(300, 200, first);
        // Capital letters come from the full name and small ones from the abbreviation, so the
        // text and the spacing are checked together.
        EXPECT_EQ(labels.Only("centred"),
                  (std::vector<std::string>{at("centred", x, y - step / 2, first ? "A" : "a"),
                                            at("centred", x, y - step / 2 + step, first ? "B" : "b")}))
            << (first ? "full name" : "abbreviation");
    }
}

TEST_F(TrackLabel, TheCurrentVoicesSoundNameStandsUnderTheLabel) {
    BuildTwo();
    CStaff* st = s->Line(0)->GetStaff(1);
    const int step = labels.Scale(s->score->textFont2.size);
    const int x = 300 + st->ScaleOffset(-30), y = 200 + st->ScaleOffset(90);
    // With a step of 12 the label's lines stand at y - 6 and y + 6. A third would stand at y + 18,
    // and the sound name is drawn there less the scaled 2.
    const int below = y - step / 2 + 2 * step - labels.Scale(2);  // two lines, then the gap
    Track(1)->SetVoiceCount(4);
    Track(1)->SetVoiceDefName(0, "Nylon strings");
    // Voices 0 and 2 get different names, so drawing voice 0's sound regardless of the current
    // voice would fail the third case.
    Track(1)->SetVoiceDefName(2, "Steel strings");
    const auto at = [](const char* how, int x, int y, const char* text) {
        return std::string(how) + " " + std::to_string(x) + " " + std::to_string(y) + " " + text;
    };
    const struct {
        bool on, held, printing, right;
        int voice;
        std::vector<std::string> want;  // what is drawn after the label's lines
        const char* why;
    } cases[] = {
        {false, false, false, false, 0, {}, "the option off"},
        {true, false, false, false, 0, {at("centred", x, below, "Nylon strings")}, "voice 0's sound"},
        {true, false, false, false, 2, {at("centred", x, below, "Steel strings")}, "the current voice's"},
        {true, false, false, true, 0, {at("right", x, below, "Nylon strings")}, "aligned as the label"},
        {true, true, false, false, 0, {}, "held back by the document"},
        {true, false, true, false, 0, {}, "not on paper"},
    };
    for (const auto& c : cases) {
        g_trackLabels.showSoundNames = c.on;
        g_trackLabels.soundNamesHeld = c.held;
        g_draw.printingDC = c.printing;
        s->doc.location.voice = std::uint16_t(c.voice);
        s->score->trackNamesRightAligned = c.right;
        labels.log.clear();
        Track(1)->DrawLabel(300, 200, true);
        // Printing is switched off right after the draw, ahead of the ASSERT below, which can
        // leave the test and would otherwise carry the setting into later ones.
        g_draw.printingDC = false;
        std::vector<std::string> got;
        for (const auto& l : labels.log)
            if (l.rfind("centred", 0) == 0 || l.rfind("right", 0) == 0) got.push_back(l);
        // The erase below needs two entries to remove, so a shorter list must end the test here.
        // It also shows that the label itself is drawn in every case, printing included.
        ASSERT_GE(got.size(), 2u) << c.why;
        got.erase(got.begin(), got.begin() + 2);
        EXPECT_EQ(got, c.want) << c.why;
    }
    g_trackLabels.showSoundNames = false;
}

TEST_F(TrackLabel, HitNeedsTheModeClearAShownLabelAndText) {
    BuildTwo();
    // The rectangle is taken once, while the name is "Flute" and both labels are on. Later cases
    // aim at this same place, so a miss at its centre comes from the mode, flags or name and not
    // from the point.
    const RECT r = Label(0, 0);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const TrackBehaviour& b = TrackBehaviour::Instance();
    const struct {
        int mode;
        std::uint8_t flags;
        const char* name;
        int x, y;
        bool hit;
        const char* why;
    } cases[] = {
        {0, 0x03, "Flute", cx, cy, true, "inside the label"},
        {0, 0x03, "Flute", int(r.right) + 2, cy, false, "right of it"},
        {0, 0x03, "Flute", cx, int(r.top) - 2, false, "above it"},
        {1, 0x03, "Flute", cx, cy, false, "the mode byte is set"},
        {0, 0x00, "Flute", cx, cy, false, "no label switched on"},
        {0, 0x03, "", cx, cy, false, "empty text is never hit"},
    };
    for (const auto& c : cases) {
        g_trackLabels.mode = std::uint8_t(c.mode);
        Track(0)->SetTrackFlags(c.flags);
        Track(0)->SetName(c.name);
        // HitTest is given no system, so the one whose label is meant has to be current before the
        // call.
        s->Line(0)->MakeCurrent();
        EXPECT_EQ(b.HitTest(*Track(0), c.x, c.y), c.hit) << c.why;
    }
    g_trackLabels = {};
}

TEST_F(TrackLabel, DragsMoveTheLabelsAndDirtyTheirRectangles) {
    const TrackBehaviour& b = TrackBehaviour::Instance();
    const struct {
        int system;
        bool allTracksKey, moved;
        bool othersMove;
        const char* why;
    } cases[] = {
        {0, false, false, false, "this track only"},
        {1, false, false, false, "the abbreviation on a later system"},
        {0, true, true, true, "the all-tracks modifier moves every track"},
        {1, true, true, true, "every track's abbreviation"},
        {0, true, false, false, "the modifier on a drag that did not move"},
    };
    for (const auto& c : cases) {
        // Rebuilding puts the offsets back to -30 and 90, so one case's drag does not add to the
        // next.
        BuildTwo();
        const bool first = c.system == 0;
        s->Line(c.system)->MakeCurrent();
        // The drag totals add up over calls and have to start at zero for each case.
        g_trackLabels = {};
        CDragTask drag;
        drag.moved = c.moved;
        g_viewDrag.allTracksFlag = c.allTracksKey;
        const int x0 = Track(0)->GetLabelOffsetX(first), y0 = Track(0)->GetLabelOffsetY(first);
        const int otherX = Track(1)->GetLabelOffsetX(first), otherY = Track(1)->GetLabelOffsetY(first);
        const int keptX = Track(0)->GetLabelOffsetX(!first);
        // Two steps show that the moves add up: 12 + 3 = 15 across and -6 + 40 = 34 down, taking
        // the offsets from -30 and 90 to -15 and 124.
        for (auto [dx, dy] : {std::pair{12, -6}, std::pair{3, 40}}) {
            drag.unitDx = dx;
            drag.unitDy = dy;
            b.DragBy(*Track(0), &drag);
        }
        EXPECT_EQ(g_trackLabels.dragTotalX, 15) << c.why;
        EXPECT_EQ(g_trackLabels.dragTotalY, 34) << c.why;
        EXPECT_EQ(Track(0)->GetLabelOffsetX(first), x0 + 15) << c.why;
        EXPECT_EQ(Track(0)->GetLabelOffsetY(first), y0 + 34) << c.why;
        EXPECT_EQ(Track(0)->GetLabelOffsetX(!first), keptX) << c.why << ": the other kind stays";

        CSelect* sel = s->doc.GetSelection();
        // Emptied just before the drag ends, so that the list compared below holds what EndDrag
        // adds and nothing from building or dragging.
        sel->EmptyRedrawList();
        b.EndDrag(*Track(0), &drag);
        // This has to be checked before Label is called below, since Label itself changes the
        // current system.
        EXPECT_EQ(g_model.currentLine, s->Line(c.system)) << c.why << ": the current system is kept";
        // The other track follows at the end of the drag by the whole total, and only when the
        // modifier is held and the drag has moved.
        const int moved = c.othersMove ? 15 : 0;
        EXPECT_EQ(Track(1)->GetLabelOffsetX(first), otherX + moved) << c.why;
        EXPECT_EQ(Track(1)->GetLabelOffsetY(first), otherY + (c.othersMove ? 34 : 0)) << c.why;
        // The redraw list keeps one rectangle per page: the labels' rectangles unioned on page 0.
        RECT all{32767, 32767, -32767, -32767};
        // Both systems count, whichever label was dragged. The union starts from an inverted
        // rectangle, so the first label replaces all four sides. The labels are measured after the
        // drag, at their new places.
        for (int k = 0; k < 2; ++k)
            for (int t = 0; t < 2; ++t) {
                if (t == 1 && !c.othersMove) continue;
                const RECT r = Label(t, k);
                all = RECT{std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                           std::max(all.bottom, r.bottom)};
            }
        std::vector<std::vector<long>> want{{all.left, all.top, all.right, all.bottom, 0}}, got;
        for (int i = 0; i < sel->GetCount(); ++i) {
            const PageDirtyRect* d = sel->RedrawEntry(i);
            got.push_back({d->rect.left, d->rect.top, d->rect.right, d->rect.bottom, d->page});
        }
        EXPECT_EQ(got, want) << c.why;
    }
    // These globals outlive the fixture, so the modifier and the totals are cleared for the tests
    // that follow.
    g_viewDrag = {};
    g_trackLabels = {};
}
