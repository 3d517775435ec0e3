// Where a syllable's hyphen and extender go when the next syllable or note is not in its own bar:
// into the next bar of the system, to the system's end when the next one starts the next system
// (which then draws the rest of an extender from its start and no hyphen), and a short stub when
// nothing follows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DrawTestSupport.h"
#include "support/Calls.h"
#include "model/Bar.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/SystemStaff.h"
#include "model/TrkBar.h"
#include "platform/DrawGlobals.h"
#include "model/ViewDragGlobals.h"

using drawtest::ScoreDrawTest;

namespace {

constexpr int kNote = 144;
const FontRef kFont{0, 12, 0, 0};

class LyricDraw : public ScoreDrawTest {
protected:
    void SetUp() override {
        ScoreDrawTest::SetUp();
        Build(1, {2, 1});  // bars 0 and 1 on the first system, bar 2 on the second
        g_model.currentScore = s->score.get();
        g_model.currentDoc = &s->doc;
    }
    CBarItem* Note(int bar, int position) {
        CBarItem* item = s->TrkBar(0, bar)->NewItem(kNote, position);
        item->SetPositionField(std::int16_t(position));
        return item;
    }
    // A copy of a syllable put into the bar's track bar (found again by its position: later
    // inserts move the run).
    void Syllable(int bar, int position, const char* text, std::uint8_t flags, int verse = 0) {
        std::vector<std::uint8_t> bytes(std::size_t(CLyric::SizeFor(int(std::strlen(text))) + 4));
        CLyric* made = CLyric::Make(bytes.data(), 0, 0, verse, text, kFont);
        made->SetLyricFlags(std::uint8_t(made->LyricFlags() | flags));
        made->SetPositionField(std::int16_t(position));
        made->SetTimeField(std::int16_t(position));  // its note's time (the tests use ticks = positions)
        s->TrkBar(0, bar)->InsertCopy(made);
    }
    CLyric* Find(int bar, int position, int verse = 0) {
        CLyric* found = nullptr;
        for (CBarItem* it = s->TrkBar(0, bar)->FirstItem(); it && it->TypeCode() != 255; it = it->NextItem())
            if (it->IsLyric() && !it->IsRemoved() && it->PositionField() == position &&
                static_cast<CLyric*>(it)->GetVerse() == verse)
                found = static_cast<CLyric*>(it);
        return found;
    }
    // Draws the syllable as its bar draws it and answers what the artist recorded.
    std::vector<std::string> Draw(int bar, int position, int verse = 0) {
        CLyric* l = Find(bar, position, verse);
        EXPECT_NE(l, nullptr);
        if (!l) return {};
        s->Bar(bar)->MakeCurrent();
        s->TrkBar(0, bar)->SetCurrent();
        g_model.currentStaff = s->Bar(bar)->GetStaff(0);
        artist.log.clear();
        l->DrawShape();
        return artist.log;
    }
    // The text's width in the syllables' font, as a syllable sets it.
    int Width(const char* text) {
        CLyric* any = nullptr;
        for (int b = 0; b < 3 && !any; ++b)
            for (CBarItem* it = s->TrkBar(0, b)->FirstItem(); it && it->TypeCode() != 255 && !any; it = it->NextItem())
                if (it->IsLyric()) any = static_cast<CLyric*>(it);
        EXPECT_NE(any, nullptr);
        artist.PushFont();
        if (any) any->UseFont(kFont);
        const int w = artist.TextWidth(text);
        artist.PopFont();
        return w;
    }
    CStaff* Staff(int bar) { return s->Bar(bar)->GetStaff(0); }
    // The x a centred syllable's text starts at.
    int CentredLeft(int bar, int position, const char* text) {
        return s->Bar(bar)->FractionToX(position) + Staff(bar)->Space() / 2 - Width(text) / 2;
    }
};

// The x of the hyphen in the recorded drawing ("Text x -").
int HyphenAt(const std::vector<std::string>& log) {
    int x = -1;
    for (const std::string& line : log)
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " -") == 0 && line.rfind("Text ", 0) == 0)
            x = std::stoi(line.substr(5));
    return x;
}

}  // namespace

TEST_F(LyricDraw, AHyphenAimsAtTheSyllableInTheNextBarOrEndsItsSystem) {
    Note(0, 200);
    Note(1, 100);
    Note(1, 600);
    Note(2, 300);
    Syllable(0, 200, "la", CLyric::kHyphenBit);
    Syllable(1, 100, "lo", 0);
    Syllable(1, 600, "ru", CLyric::kHyphenBit);
    Syllable(2, 300, "li", 0);
    const int h = Staff(0)->Space() / 2;

    // In the next bar of its system: halfway from its text's end to the next syllable's start.
    const int end = s->Bar(0)->FractionToX(200) + (Staff(0)->Space() + 1) / 2 + Width("la") / 2;
    const int target = CentredLeft(1, 100, "lo");
    ASSERT_GT(target, s->Bar(0)->GetRight());
    EXPECT_EQ(HyphenAt(Draw(0, 200)), end + (target - end + 1) / 2);

    // The next syllable starts the next system: the hyphen stands at this system's end, and the
    // next system draws none before its first syllable.
    EXPECT_EQ(HyphenAt(Draw(1, 600)), s->Bar(1)->GetRight() - h);
    s->Bar(2)->MakeCurrent();
    artist.log.clear();
    s->Bar(2)->DrawContinuations();
    EXPECT_EQ(HyphenAt(artist.log), -1);
}

TEST_F(LyricDraw, AnExtenderRunsToTheNextBarsNoteAndOnPastItsSystemsEnd) {
    Note(0, 100);
    Note(1, 400);
    Note(2, 250);
    Syllable(0, 100, "Ah", CLyric::kExtenderBit);
    Syllable(1, 400, "oh", CLyric::kExtenderBit);
    CStaff* staff = Staff(0);
    const int space = staff->Space();
    const int y = staff->OffsetToY(staff->GetLyricOffset(0));
    const int width = LyricBehaviour::ExtenderWidth(*Find(0, 100));
    const auto line = [&](int x1, int x2) {
        return "Wide line " + std::to_string(x1) + " " + std::to_string(y) + " " + std::to_string(x2) + " " +
               std::to_string(y) + " width " + std::to_string(width);
    };
    const auto wide = [&](const std::vector<std::string>& log) { return testsupport::Only(log, {"Wide line"}); };
    const int start0 = s->Bar(0)->FractionToX(100) + (space / 2) / 2 + Width("Ah");

    // To one staff space past the note in the next bar of the system; it runs on into that bar.
    EXPECT_EQ(wide(Draw(0, 100)), std::vector<std::string>{line(start0, s->Bar(1)->FractionToX(400) + space)});
    EXPECT_TRUE(Find(0, 100)->RunsOn());

    // Its next note starts the next system: to this system's end, and the next system draws the
    // rest from its start to one staff space past that note, as thick.
    const int start1 = s->Bar(1)->FractionToX(400) + (space / 2) / 2 + Width("oh");
    EXPECT_EQ(wide(Draw(1, 400)), std::vector<std::string>{line(start1, s->Bar(1)->GetRight())});
    EXPECT_TRUE(Find(1, 400)->RunsOn());
    CStaff* next = Staff(2);
    s->Bar(2)->MakeCurrent();
    artist.log.clear();
    s->Bar(2)->DrawContinuations();
    const int y2 = next->OffsetToY(next->GetLyricOffset(0));
    EXPECT_EQ(wide(artist.log),
              std::vector<std::string>{"Wide line " + std::to_string(s->Bar(2)->GetLeft()) + " " + std::to_string(y2) + " " +
                                       std::to_string(s->Bar(2)->FractionToX(250) + next->Space()) + " " +
                                       std::to_string(y2) + " width " + std::to_string(width)});
}

TEST_F(LyricDraw, AnExtenderWithNothingAfterItIsAStubAndDoesNotRunOn) {
    Note(2, 100);
    Syllable(2, 100, "end", CLyric::kExtenderBit | CLyric::kRunsOnBit);
    const int space = Staff(2)->Space();
    const int start = s->Bar(2)->FractionToX(100) + (space / 2) / 2 + Width("end");
    const std::vector<std::string> wide = testsupport::Only(Draw(2, 100), {"Wide line"});
    ASSERT_EQ(wide.size(), 1u);
    int x1 = 0, y1 = 0, x2 = 0;
    std::sscanf(wide[0].c_str(), "Wide line %d %d %d", &x1, &y1, &x2);
    EXPECT_EQ(x1, start);
    EXPECT_EQ(x2, start + 2 * (space / 2)) << "one staff space long, not to the bar's end";
    EXPECT_LT(x2, s->Bar(2)->GetRight());
    EXPECT_FALSE(Find(2, 100)->RunsOn());
}

// The x where the last extender of a drawing starts, and where it ends (-1: none drawn).
std::pair<int, int> ExtenderAt(const std::vector<std::string>& log) {
    std::pair<int, int> out{-1, -1};
    for (const std::string& line : testsupport::Only(log, {"Wide line"})) {
        int y = 0;
        std::sscanf(line.c_str(), "Wide line %d %d %d", &out.first, &y, &out.second);
    }
    return out;
}

// "Ah__ _ oh": an empty syllable carries on the extender drawn before it in its bar, of its verse
// and track, from that one's end; otherwise it starts at its own place.
TEST_F(LyricDraw, AnEmptySyllableCarriesOnTheExtenderBeforeItInItsBar) {
    for (int p : {100, 250, 400, 700}) Note(0, p);
    Note(1, 100);
    Note(1, 500);
    Syllable(0, 100, "Ah", CLyric::kExtenderBit);
    Syllable(0, 250, "mi", 0);
    Syllable(0, 400, "", CLyric::kExtenderBit);
    Syllable(0, 700, "oh", CLyric::kExtenderBit);
    Syllable(0, 100, "la", CLyric::kExtenderBit, 1);
    Syllable(1, 100, "", CLyric::kExtenderBit);
    const int space = Staff(0)->Space();
    const int h = space / 2;
    const int ahEnd = s->Bar(0)->FractionToX(250) + space;  // the next note after "Ah"
    const int own = s->Bar(0)->FractionToX(400) + h / 2;     // the empty syllable's own start
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> before;  // (position, verse) drawn first, in bar 0
        int start;
    } cases[] = {
        {"right after Ah", {{100, 0}}, ahEnd},
        {"another verse's extender between keeps its own", {{100, 0}, {100, 1}}, ahEnd},
        {"a syllable without an extender between ends it", {{100, 0}, {250, 0}}, own},
        {"a later syllable's extender is not carried backwards", {{100, 0}, {700, 0}}, own},
        {"another verse's extender alone is not carried", {{100, 1}}, own},
    };
    for (const Case& c : cases) {
        for (auto& mark : g_model.lastExtender) mark = ModelGlobals::ExtenderMark{};
        for (auto [position, verse] : c.before) Draw(0, position, verse);
        const auto [start, end] = ExtenderAt(Draw(0, 400));
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(end, s->Bar(0)->FractionToX(700) + space) << c.what;
    }
    // In the next bar the one before is not carried on.
    Draw(0, 700);
    EXPECT_EQ(ExtenderAt(Draw(1, 100)).first, s->Bar(1)->FractionToX(100) + h / 2);
}

// While an item is dragged (not as a continuation on another system), its feedback starts from
// where the extender starts; otherwise from the syllable.
TEST_F(LyricDraw, ADragsFeedbackStartsAtTheExtender) {
    Note(0, 100);
    Note(0, 600);
    Syllable(0, 100, "Ah", CLyric::kExtenderBit);
    const int x = s->Bar(0)->FractionToX(100);
    const int start = x + (Staff(0)->Space() / 2) / 2 + Width("Ah");
    struct Case {
        bool dragging;
        std::uint8_t continuation;
        int x;
    } cases[] = {{false, 0, x}, {true, 0, start}, {true, 1, x}};
    for (const Case& c : cases) {
        g_draw.dragInProgress = c.dragging;
        g_viewDrag.dragStart.continuation = c.continuation;
        Draw(0, 100);
        EXPECT_EQ(g_model.drawnPoint.x, c.x) << "dragging " << c.dragging << ", continuation " << int(c.continuation);
    }
    g_draw.dragInProgress = false;
    g_viewDrag.dragStart.continuation = 0;
}
