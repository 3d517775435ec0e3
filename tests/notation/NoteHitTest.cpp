// What a note answers to the pointer: the head, accidental, mark or stem end under a point with
// the drag each starts; where marks go and how they are drawn; performance notes as time bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "NoteDrawSupport.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/HeldNoteShapes.h"
#include "model/ItemFactory.h"
#include "model/ScoreLocation.h"
#include "model/Track.h"
#include "notation/NoteDrags.h"
#include "notation/NoteStandIns.h"
#include "notation/Rest.h"
#include "platform/DrawGlobals.h"
#include "platform/FontArray.h"
#include "platform/Port.h"

using namespace notetest;

namespace {

class NoteHit : public NoteDrawTest {};
class MarkDraw : public NoteDrawTest {};
class PerfNote : public NoteDrawTest {};
class NoteShapes : public NoteDrawTest {};

RECT Moved(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

::testing::AssertionResult SameRect(const RECT& got, const RECT& want) {
    if (got.left == want.left && got.top == want.top && got.right == want.right && got.bottom == want.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got {" << got.left << ", " << got.top << ", " << got.right << ", " << got.bottom
                                         << "}, want {" << want.left << ", " << want.top << ", " << want.right << ", "
                                         << want.bottom << "}";
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// A mark of a code appended to the note, initialised as a new mark is.
NoteMark* AddMark(CRawHead* item, int code, std::uint8_t flags = 0) {
    NoteMark* m = AppendMark(item, code, NoteMark::ClassSize(code));
    m->Init(code);
    m->SetCode(std::uint8_t(code));
    m->SetSize(std::int16_t(NoteMark::ClassSize(code)));
    m->SetFlags(flags);
    return m;
}


// The x and y of the first recorded text call.
POINT FirstText(const std::vector<std::string>& log) {
    for (const auto& line : log) {
        int x, y;
        if (std::sscanf(line.c_str(), "TextOut %d %d", &x, &y) == 2) return POINT{x, y};
    }
    return POINT{-1, -1};
}

}  // namespace

TEST_F(NoteHit, PartsAndTheirDrags) {
    RecordBuf buf(1024);
    CNote* note = MakeNote(buf, 2, 3);
    note->Head(0)->SetPosition(-4);
    note->Head(1)->SetPosition(2);
    note->Head(1)->SetAccidental(1);
    note->Head(1)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
    note->SetStemUpBit(true);
    note->SetPositionField(400);
    note->LayoutChord();
    AddMark(note, 23, 0x01);  // a hidden mark still answers

    struct Case {
        const char* what;
        POINT at;
        int part, tool;
    };
    RECT head1, mark, stem;
    note->GetPartBounds(&head1, 1);
    note->GetMarkRect(&mark, 0);
    note->GetStemRect(&stem);
    const int accWidth = a->GlyphWidth(33);
    const Case cases[] = {
        {"head 1", Centre(head1), 1, 903},
        {"its accidental", POINT{head1.left - accWidth / 2, Centre(head1).y}, 1, 921},
        {"the mark", Centre(mark), 0, 906},
        {"the stem end", Centre(stem), -2, 903},
    };
    for (const Case& c : cases) {
        g_model.hitPart = 99;
        g_model.hitTool = 0;
        ASSERT_TRUE(note->HitTest(c.at.x, c.at.y)) << c.what;
        EXPECT_EQ(g_model.hitPart, c.part) << c.what;
        EXPECT_EQ(g_model.hitTool, c.tool) << c.what;
        std::unique_ptr<CDragTask> drag(note->CreateDragTask());
        const bool right = c.tool == 906   ? dynamic_cast<CDragMark*>(drag.get()) != nullptr
                           : c.tool == 921 ? dynamic_cast<CDragAcc*>(drag.get()) != nullptr
                           : c.part == -2  ? dynamic_cast<CDragStem*>(drag.get()) != nullptr
                                           : dynamic_cast<CDragNote*>(drag.get()) != nullptr;
        EXPECT_TRUE(right) << c.what;
    }
    EXPECT_FALSE(note->HitTest(stem.right + 40, stem.top)) << "beside the note";
}

// The search from the system below or above asks only for the marks over the staff (side 1:
// vertical position above 1440) or under it (side 2); side 0 takes every mark.
TEST_F(NoteHit, MarksOfOneSideOfTheStaff) {
    RecordBuf buf(1024);
    CNote* note = MakeNote(buf, 1, 3);
    note->SetPositionField(400);
    note->LayoutChord();
    AddMark(note, 23)->SetYOffset(1600);  // over the staff
    AddMark(note, 23)->SetYOffset(1000);  // under it
    RECT over, under;
    note->GetMarkRect(&over, 0);
    note->GetMarkRect(&under, 1);
    ASSERT_NE(Centre(over).y, Centre(under).y);
    struct Case {
        int side;
        POINT at;
        int part;  // -1: no hit
    };
    const Case cases[] = {{0, Centre(over), 0}, {0, Centre(under), 1}, {1, Centre(over), 0},
                          {1, Centre(under), -1}, {2, Centre(over), -1}, {2, Centre(under), 1}};
    for (const Case& c : cases) {
        g_model.hitPart = 99;
        const bool hit = HitTestMarksOnSide(*note, c.at.x, c.at.y, c.side);
        EXPECT_EQ(hit, c.part >= 0) << "side " << c.side << " part " << c.part;
        if (hit) { EXPECT_EQ(g_model.hitPart, c.part) << "side " << c.side; }
    }
}

TEST_F(NoteHit, BeamedStemsHiddenVoicesAndDots) {
    RecordBuf buf;
    CNote* eighth = OneHead(buf, 0, 4, true);
    eighth->SetFlagBit(CRawHead::kBeamedBit, true);
    RECT stem;
    eighth->GetStemRect(&stem);
    EXPECT_FALSE(eighth->HitTest(Centre(stem).x, Centre(stem).y)) << "a beamed eighth's stem is the beam's";
    eighth->SetNoteValue(3);
    EXPECT_TRUE(eighth->HitTest(Centre(stem).x, Centre(stem).y)) << "a beamed quarter's stem end is tested";

    RecordBuf other;
    CNote* note = OneHead(other, 0, 3, true);
    RECT head;
    note->GetPartBounds(&head, 0);
    doc.location.allVoices = 0;
    doc.location.voice = 1;
    EXPECT_FALSE(note->HitTest(Centre(head).x, Centre(head).y)) << "voice 1 is not shown";
    note->Select();
    EXPECT_TRUE(note->HitTest(Centre(head).x, Centre(head).y)) << "a selected note is hit anyway";
    doc.location.allVoices = 1;

    RecordBuf chord;
    CNote* dotted = MakeNote(chord, 3, 3);
    dotted->SetDotCount(1);
    dotted->CycleDots();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dotted->Head(k)->Duration(), 840) << k;
}

TEST_F(NoteHit, WholeNoteRectangleTakesHeadsDotsAccidentalsAndStem) {
    RecordBuf buf;
    CNote* note = OneHead(buf, 0, 4, true);
    RECT head, whole;
    note->GetPartBounds(&head, 0);
    note->GetPartBounds(&whole, CRawNote::kAllHeads);
    RECT stem;
    note->GetStemRect(&stem);
    EXPECT_EQ(whole.top, stem.top);
    EXPECT_EQ(whole.right, head.right + staff->GetLineSpacing()) << "a flag up widens by a space";
    note->Head(0)->SetAccidental(2);
    note->Head(0)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
    note->GetPartBounds(&whole, CRawNote::kAllHeads);
    EXPECT_EQ(whole.left, head.left - staff->ScaleOffset(120));
}

// A layout holds the notes' shapes (HeldNoteShapes): a note measured under the holder gives the
// shape of the first note alike, moved to its own x and its staff's middle line.
TEST_F(NoteShapes, NotesAlikeTakeOneShapeMovedToTheirNoteXAndStaff) {
    // A quarter with its stem up, a step below the middle line: at column position 256, later
    // in the bar at 640, and on the lower staff of the piano system at 256.
    RecordBuf first, later, lower;
    CNote* here = OneHead(first, -2, 3, true);
    CNote* there = OneHead(later, -2, 3, true);
    there->SetPositionField(640);
    CStaff* upper = staff;
    RECT alone, laterAlone;
    here->GetBounds(&alone);
    const int hint = a->halfPixelHint;
    there->GetBounds(&laterAlone);
    // The later note is the same picture moved right by the bar's x distance between the two
    // column positions.
    CBar* bar = g_model.currentBar;
    const int dx = bar->FractionToX(640) - bar->FractionToX(256);
    ASSERT_GT(dx, 0);
    ASSERT_TRUE(SameRect(laterAlone, Moved(alone, dx, 0)));
    {
        const HeldNoteShapes held;
        RECT r;
        a->halfPixelHint = 99;
        EXPECT_TRUE(SameRect(*here->GetBounds(&r), alone)) << "the first note alike is measured";
        EXPECT_EQ(a->halfPixelHint, hint);
        a->halfPixelHint = 99;
        EXPECT_TRUE(SameRect(*here->GetBounds(&r), alone)) << "asked again";
        EXPECT_EQ(a->halfPixelHint, hint) << "the measure's half-pixel hint is left as the measure leaves it";
        EXPECT_TRUE(SameRect(*there->GetBounds(&r), Moved(alone, dx, 0))) << "later in the bar";
        // The bass staff is as large as the treble staff: the note stands as far below the lower
        // staff's middle line as below the upper's.
        MakeCurrent(1);
        ASSERT_EQ(staff->GetLineSpacing(), upper->GetLineSpacing());
        const int dy = staff->GetMiddleY() - upper->GetMiddleY();
        ASSERT_GT(dy, 0);
        CNote* below = OneHead(lower, -2, 3, true);
        EXPECT_TRUE(SameRect(*below->GetBounds(&r), Moved(alone, 0, dy))) << "on the lower staff";
    }
}

// Every byte of the note a shape is measured from keeps a note that differs in it from taking
// another note's shape: the quarter above is kept first, then each note that differs from it
// in one respect is measured under the same holder, and comes out as it does alone and as the
// music has it.
TEST_F(NoteShapes, ANoteThatDiffersInWhatItsShapeReadsIsMeasuredAsItself) {
    const int s = staff->GetLineSpacing();
    struct Case {
        const char* what;
        std::function<CNote*(RecordBuf&)> make;
        // The rectangle from the kept quarter's (and its head's), where the music fixes it.
        std::function<RECT(const RECT& quarter, const RECT& head)> expected;
    };
    const auto quarter = [this](RecordBuf& buf) { return OneHead(buf, -2, 3, true); };
    const Case cases[] = {
        {"a dot widens it by a space",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetDotCount(1);
             return n;
         },
         [&](const RECT& q, const RECT&) { return RECT{q.left, q.top, q.right + s, q.bottom}; }},
        {"two dots by two spaces",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetDotCount(2);
             return n;
         },
         [&](const RECT& q, const RECT&) { return RECT{q.left, q.top, q.right + 2 * s, q.bottom}; }},
        {"an eighth's flag up widens it by a space",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetNoteValue(4);
             return n;
         },
         [&](const RECT& q, const RECT&) { return RECT{q.left, q.top, q.right + s, q.bottom}; }},
        {"a beamed eighth is its head alone (its stem is the beam's)",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetNoteValue(4);
             n->SetFlagBit(CRawHead::kBeamedBit, true);
             return n;
         },
         [&](const RECT&, const RECT& head) { return head; }},
        {"a stemless quarter is its head alone",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetNoteFlags(std::uint8_t(n->NoteFlags() | CRawNote::kStemless));
             return n;
         },
         [&](const RECT&, const RECT& head) { return head; }},
        {"two staff positions lower it stands a space lower",
         [&](RecordBuf& buf) { return OneHead(buf, -4, 3, true); },
         [&](const RECT& q, const RECT&) { return Moved(q, 0, s); }},
        {"a flat shown reaches left by the accidental's room",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->Head(0)->SetAccidental(2);
             n->Head(0)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
             return n;
         },
         [&](const RECT& q, const RECT&) { return RECT{q.left - staff->ScaleOffset(120), q.top, q.right, q.bottom}; }},
        {"selected, its frame is two pixels wider all round (two points at 100 per cent)",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetFlagsB(std::uint8_t(n->FlagsB() | CBarItem::kSelectedBit));
             return n;
         },
         [&](const RECT& q, const RECT&) { return RECT{q.left - 2, q.top - 2, q.right + 2, q.bottom + 2}; }},
        {"stem down", [&](RecordBuf& buf) { return OneHead(buf, -2, 3, false); }, nullptr},
        {"drawn at 80 per cent",
         [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetScale(std::uint8_t(80));
             return n;
         },
         nullptr},
        {"a half note's open head",
         [&](RecordBuf& buf) { return OneHead(buf, -2, 2, true); }, nullptr},
        {"a chord with a head a third above",
         [&](RecordBuf& buf) {
             CNote* n = MakeNote(buf, 2, 3);
             n->Head(0)->SetPosition(-2);
             n->Head(1)->SetPosition(0);
             n->SetStemUpBit(true);
             n->SetPositionField(256);
             n->LayoutChord();
             return n;
         },
         nullptr},
    };
    RecordBuf keptBuf;
    CNote* kept = quarter(keptBuf);
    RECT q, head;
    kept->GetBounds(&q);
    kept->GetPartBounds(&head, 0);
    for (const Case& c : cases) {
        RecordBuf buf;
        CNote* note = c.make(buf);
        RECT alone, partHead;
        note->GetBounds(&alone);
        note->GetPartBounds(&partHead, 0);
        if (c.expected) {
            EXPECT_TRUE(SameRect(alone, c.expected(q, partHead))) << c.what << ", alone";
        }
        const HeldNoteShapes held;
        RECT r;
        kept->GetBounds(&r);
        EXPECT_TRUE(SameRect(*note->GetBounds(&r), alone)) << c.what << ", under the holder";
    }
}

// A staff drawn larger than the one a shape was kept for measures its note again.
TEST_F(NoteShapes, AStaffOfAnotherSizeMeasuresItsNotesAgain) {
    CStaff* upper = staff;
    MakeCurrent(1);
    CStaff* lower = staff;
    lower->SetScale(150);
    lower->UpdateSpacing(100);
    ASSERT_EQ(lower->GetLineSpacing(), 9) << "a staff of 150 per cent has spaces of 9 pixels at 100 per cent";
    RecordBuf bigBuf;
    CNote* big = OneHead(bigBuf, -2, 3, true);
    RECT bigAlone;
    big->GetBounds(&bigAlone);
    MakeCurrent(0);
    ASSERT_EQ(staff, upper);
    RecordBuf smallBuf;
    CNote* small = OneHead(smallBuf, -2, 3, true);
    RECT smallAlone;
    small->GetBounds(&smallAlone);
    ASSERT_GT(bigAlone.bottom - bigAlone.top, smallAlone.bottom - smallAlone.top);
    const HeldNoteShapes held;
    RECT r;
    EXPECT_TRUE(SameRect(*small->GetBounds(&r), smallAlone));
    MakeCurrent(1);
    EXPECT_TRUE(SameRect(*big->GetBounds(&r), bigAlone));
}

// A staff's walk for its extent holds the shapes, the music metrics and its staves: a note
// after another takes the set-up the one before left (its staff current, its music font, its
// metrics) only where that set-up stands for it. Each note of the run below is measured as it
// is alone, with whatever came between done both times, leaves the font and metrics it leaves
// alone, and leaves its own staff current.
TEST_F(NoteShapes, AWalksNotesTakeTheSetUpBeforeThemOnlyWhereItStandsForThem) {
    CStaff* upper = staff;
    MakeCurrent(1);
    CStaff* lower = staff;
    MakeCurrent(0);
    ASSERT_NE(g_model.currentLine, nullptr);
    const int size = upper->GetFontSize();
    ASSERT_GT(size, 0);
    const auto quarter = [this](RecordBuf& buf) { return OneHead(buf, -2, 3, true); };
    struct Step {
        const char* what;
        std::function<CNote*(RecordBuf&)> make;
        std::function<void()> between;  // done before the note is measured
    };
    const Step steps[] = {
        {"a quarter is set up whole", quarter, nullptr},
        {"a quarter later in the bar", [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetPositionField(640);
             return n;
         }, nullptr},
        {"a note drawn at 80 per cent", [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetScale(std::uint8_t(80));
             return n;
         }, nullptr},
        {"a quarter after it", quarter, nullptr},
        {"the font changed in between", quarter, [&] { a->SetMusicFont(2 * size); }},
        {"another staff made current in between: its own staff again", quarter, [&] { g_model.currentStaff = lower; }},
        {"the metrics written over in between: the staff's metrics again", quarter,
         [&] {
             g_draw.musicCharWidth = 1;
             g_draw.musicLineWidth = 9;
             g_draw.stemThickness = 1;
         }},
        {"a grace note takes the metrics of the font selected", [&](RecordBuf& buf) {
             CNote* n = quarter(buf);
             n->SetFlagBit(CRawHead::kGraceBit, true);
             return n;
         }, nullptr},
        {"a quarter after the grace note", quarter, nullptr},
    };
    constexpr int kSteps = int(std::size(steps));
    RecordBuf bufs[kSteps];
    CNote* notes[kSteps];
    for (int k = 0; k < kSteps; ++k) notes[k] = steps[k].make(bufs[k]);
    struct Left {
        RECT r;
        int fontSize, charWidth, lineWidth, thickness;
        CStaff* staff;
    };
    const auto measure = [&](int k) {
        if (steps[k].between) steps[k].between();
        RECT r;
        notes[k]->GetBounds(&r);
        return Left{r, a->CurrentSize(), g_draw.musicCharWidth, g_draw.musicLineWidth, g_draw.stemThickness, g_model.currentStaff};
    };
    std::vector<Left> alone;
    for (int k = 0; k < kSteps; ++k) alone.push_back(measure(k));
    for (int k = 0; k < kSteps; ++k) EXPECT_EQ(alone[std::size_t(k)].staff, upper) << steps[k].what << ", alone";
    // The metrics the writes in between left are written over by the note's own.
    EXPECT_NE(alone[6].charWidth, 1);
    a->SetMusicFont(size);
    const HeldMusicMetrics heldMetrics;
    const HeldNoteShapes heldShapes;
    const fw::ScopedGlobal<ModelGlobals::HeldItemStaves> held(
        g_model.heldItemStaves,
        ModelGlobals::HeldItemStaves{g_model.currentLine, g_model.currentTrkBar, upper, g_model.currentLine->GetStaff(CLine::kFirstShown)});
    for (int k = 0; k < kSteps; ++k) {
        const Left got = measure(k);
        const Left& want = alone[std::size_t(k)];
        EXPECT_TRUE(SameRect(got.r, want.r)) << steps[k].what;
        EXPECT_EQ(got.fontSize, want.fontSize) << steps[k].what;
        EXPECT_EQ(got.staff, upper) << steps[k].what;
        EXPECT_EQ(got.charWidth, want.charWidth) << steps[k].what;
        EXPECT_EQ(got.lineWidth, want.lineWidth) << steps[k].what;
        EXPECT_EQ(got.thickness, want.thickness) << steps[k].what;
    }
}

// A staff's walk asks its items one after another (HeldNoteShapes::BeginAsk): a note asked
// right after a note whose set-up stood, with only rests and beams asked between, takes that
// set-up on, and only where it stands for it. Each note below is measured as it is alone, with
// what comes between it and the note before done both times, and its set-up selects the music
// face at its staff's size, which it leaves selected.
TEST_F(NoteShapes, AWalksNoteTakesTheSetUpOnAcrossRestsOnlyWhereItStands) {
    CStaff* upper = staff;
    ASSERT_NE(g_model.currentLine, nullptr);
    const int size = upper->GetFontSize();
    ASSERT_EQ(size, 24) << "the fixture's staves are of 24 points";
    const FontRef music = g_draw.standardFontRefs[4];
    const FontRef text = g_draw.standardFontRefs[0];
    ASSERT_NE(music.face, FontRef::kNoFace);
    ASSERT_NE(text.face, FontRef::kNoFace);
    ASSERT_NE(text.face, music.face);
    // (The music face is the fixture's again afterwards.)
    const fw::ScopedGlobal<FontRef> keepMusic(g_draw.standardFontRefs[4], music);
    CTrkBar* tb = g_model.currentTrkBar;
    ASSERT_NE(tb, nullptr);
    // A quarter rest at 512, and the same rest drawn at half size: its measure selects the
    // music face at half the staff's size.
    const auto rest = [&](int scale) {
        auto* r = static_cast<CRest*>(tb->NewItem(CRest::kType, 0));
        r->SetNoteValue(3);
        r->SetPositionField(512);
        r->SetScale(std::uint8_t(scale));
        return r;
    };
    CRest* plainRest = rest(0);
    CRest* halfRest = rest(50);
    ASSERT_NE(plainRest, nullptr);
    ASSERT_NE(halfRest, nullptr);
    bool walking = false;
    // Asked as the walk asks its items (outside the walk, as they are asked alone).
    const auto asked = [&](const std::function<void()>& f) {
        if (walking) HeldNoteShapes::BeginAsk();
        f();
        if (walking) HeldNoteShapes::EndAsk();
    };
    const auto measureRest = [&](CRest* r) {
        asked([&] {
            RECT rr;
            r->GetBounds(&rr);
        });
    };
    const auto quarter = [this](RecordBuf& buf) { return OneHead(buf, -2, 3, true); };
    struct Step {
        const char* what;
        std::function<void()> between;  // done after the note before, before this one
        int face;                       // the music face the note's set-up selects
    };
    const Step steps[] = {
        {"a quarter is set up whole", nullptr, music.face},
        {"a quarter right after it", nullptr, music.face},
        {"a quarter after a rest", [&] { measureRest(plainRest); }, music.face},
        {"a quarter after a rest at half size, which left the font at half the size", [&] { measureRest(halfRest); },
         music.face},
        {"a quarter after the half-size rest and a rest", [&] {
             measureRest(halfRest);
             measureRest(plainRest);
         }, music.face},
        {"a quarter right after it", nullptr, music.face},
        {"a quarter after an item that does not carry the set-up on, which changed the music face",
         [&] { asked([&] { g_draw.standardFontRefs[4] = text; }); }, text.face},
    };
    constexpr int kSteps = int(std::size(steps));
    RecordBuf bufs[kSteps];
    CNote* notes[kSteps];
    for (int k = 0; k < kSteps; ++k) notes[k] = quarter(bufs[k]);
    struct Left {
        RECT r;
        int face, fontSize;
        CStaff* staff;
    };
    const auto measure = [&](int k) {
        if (steps[k].between) steps[k].between();
        RECT r{};
        asked([&] { notes[k]->GetBounds(&r); });
        return Left{r, a->CurrentFace(), a->CurrentSize(), g_model.currentStaff};
    };
    std::vector<Left> alone;
    for (int k = 0; k < kSteps; ++k) alone.push_back(measure(k));
    g_draw.standardFontRefs[4] = music;
    a->SetMusicFont(size);
    const HeldMusicMetrics heldMetrics;
    const HeldNoteShapes heldShapes;
    const fw::ScopedGlobal<ModelGlobals::HeldItemStaves> held(
        g_model.heldItemStaves,
        ModelGlobals::HeldItemStaves{g_model.currentLine, tb, upper, g_model.currentLine->GetStaff(CLine::kFirstShown)});
    walking = true;
    HeldNoteShapes::Gap();
    for (int k = 0; k < kSteps; ++k) {
        const Left got = measure(k);
        const Left& want = alone[std::size_t(k)];
        EXPECT_TRUE(SameRect(got.r, want.r)) << steps[k].what;
        EXPECT_EQ(want.face, steps[k].face) << steps[k].what << ", alone";
        EXPECT_EQ(want.fontSize, size) << steps[k].what << ", alone";
        EXPECT_EQ(got.face, steps[k].face) << steps[k].what;
        EXPECT_EQ(got.fontSize, size) << steps[k].what;
        EXPECT_EQ(got.staff, upper) << steps[k].what;
    }
    // The half-size rest leaves the music face at half the staff's size, 12 points.
    g_draw.standardFontRefs[4] = music;
    measureRest(halfRest);
    EXPECT_EQ(a->CurrentSize(), size / 2);
}

TEST_F(NoteHit, CrossStaffOffsetsPastTheSystemStayOnTheOwnStaff) {
    // From a file: an offset of 2 staves below in a system of two staves.
    RecordBuf own, far;
    CNote* a1 = OneHead(own, 3, 3, true);
    CNote* a2 = OneHead(far, 3, 3, true);
    a2->Head(0)->SetCrossStaffOffset(2);
    RECT r1, r2;
    a1->GetPartBounds(&r1, 0);
    a2->GetPartBounds(&r2, 0);
    EXPECT_EQ(r1.top, r2.top);
    EXPECT_EQ(r1.bottom, r2.bottom);
    EXPECT_EQ(a2->Head(0)->CrossStaffOffset(), 2) << "the stored offset is kept";
    EXPECT_EQ(Record([&] { a1->Draw(); }), Record([&] { a2->Draw(); }));
    EXPECT_TRUE(a2->HitTest(Centre(r2).x, Centre(r2).y));
}

TEST_F(NoteHit, PlayVoiceColourLeavesTheVoiceField) {
    // Every colour the note chooses is chosen with its voice field as stored: a performer reading
    // the run meanwhile never sees another voice. The head with play voice 3 takes voice 2's colour.
    struct Spy : CArtist {
        CNote* watched = nullptr;
        bool changed = false;
        std::vector<int> colours;
        void SetColor(int n) override {
            if (watched && watched->VoiceField() != 5) changed = true;
            colours.push_back(n);
            CArtist::SetColor(n);
        }
    } spy;
    RecordBuf buf;
    CNote* note = MakeNote(buf, 2, 3);
    note->Head(0)->SetPosition(0);
    note->Head(1)->SetPosition(4);
    note->Head(1)->SetByte(NoteHead::kPlayVoice, 3);
    note->SetVoice(5);
    note->LayoutChord();
    score->showColors = true;
    g_model.voiceColors[2] = 17;
    g_model.voiceColors[5] = 23;
    spy.watched = note;
    SetArtist(&spy);
    note->Draw();
    SetArtist(a);
    EXPECT_FALSE(spy.changed);
    EXPECT_EQ(note->VoiceField(), 5);
    EXPECT_NE(std::find(spy.colours.begin(), spy.colours.end(), 17), spy.colours.end());
    EXPECT_NE(std::find(spy.colours.begin(), spy.colours.end(), 23), spy.colours.end());
}

TEST_F(MarkDraw, SidesStaffRulesAndFlips) {
    struct Case {
        const char* what;
        int code;
        int position;
        bool up;
        std::uint8_t flags;
        bool above;
        int markPosition;  // the staff position the mark's point stands on (before its extents)
        int extentQuarters;
    };
    const Case cases[] = {
        {"opposite the stem, stem up: below and outside the staff", 23, 0, true, 0, false, -6, 4 - 1},
        {"flipped: above the stem's end", 23, 0, true, 0x04, true, 8, 1 - 1},
        {"always above, kept outside the staff", 18, -4, false, 0, true, 5, 1 - 1},
        {"always below, kept outside the staff", 21, 2, true, 0, false, -6, 6 - 1},
        {"kept off the lines: a line goes to the next space", 24, 0, true, 0, false, -3, 0},
        {"on the stem side, stem down", 31, 0, false, 0, false, -2, 4 - 1},
    };
    for (const Case& c : cases) {
        RecordBuf buf;
        CNote* note = OneHead(buf, c.position, 3, c.up);
        NoteMark* m = AddMark(note, c.code, c.flags);
        notation::BeginNoteDrawing(*note);
        const POINT at = note->PlaceMark(g_notation.noteX, m);
        EXPECT_EQ((m->Flags() & NoteMark::kPlacedAbove) != 0, c.above) << c.what;
        const int y = staff->PositionToY(c.markPosition);
        const int q = staff->ScaleQuarterSpaces(c.extentQuarters);
        if (c.code == 24) EXPECT_EQ(at.y, y) << c.what;
        else EXPECT_EQ(at.y, c.above ? y - q : y + q) << c.what;
    }
}

TEST_F(MarkDraw, GlyphsVariantsDigitsAndTheStaffInside) {
    struct Case {
        const char* what;
        int code;
        std::uint8_t flags;
        int yOffset;
        const char* glyphs;
    };
    const Case cases[] = {
        {"plain", 3, 0, 0, "\xA3"},
        {"variant 166 as 167", 6, 0x10, 0, "\xA7"},
        {"variant 165 as 173", 4, 0x10, 0, "\xAD"},
        {"a digit", 7, 0, 0, "\xF1"},
        {"code 49 inside the staff: two glyphs", 49, 0, 0, "\xC7\xC8"},
        {"code 49 moved out of the staff", 49, 0, 480, "\xEA"},
    };
    for (const Case& c : cases) {
        RecordBuf buf;
        CNote* note = OneHead(buf, -4, 1, false);  // a whole note: the marks only
        NoteMark* m = AddMark(note, c.code, c.flags);
        m->SetYOffset(std::int16_t(c.yOffset));
        const auto log = Record([&] { note->Draw(); });
        EXPECT_EQ(Glyphs(log).substr(1), c.glyphs) << c.what;
    }
    // A digit is centred on the width of glyph 49.
    RecordBuf buf;
    CNote* note = OneHead(buf, -4, 1, false);
    NoteMark* m = AddMark(note, 7);
    notation::BeginNoteDrawing(*note);
    const POINT at = note->PlaceMark(g_notation.noteX, m);
    const auto log = Record([&] { note->DrawMarks(); });
    EXPECT_EQ(FirstText(log).x, at.x + (a->GlyphWidth(49) - a->GlyphWidth(241)) / 2);
}

TEST_F(PerfNote, HeadsRunAcrossBarsAndSystems) {
    // Bar 0 of a 4/4 piano score: a head 2400 ticks long ends 480 ticks into bar 1.
    RecordBuf buf;
    CRawNote* note = CRawNote::Construct(buf.data());
    note->SetHeadCountField(1);
    note->CBaseItem::SetSize(CRawNote::kHeads + int(NoteHead::kSize));
    note->SetNoteValue(3);
    note->Head(0)->SetPosition(0);
    note->Head(0)->SetDuration(2400);
    CBar* bar0 = score->GetBar(0);
    CBar* bar1 = score->GetBar(1);
    auto fills = [&] { return Only(Record([&] { note->Draw(); }), {"FillRect"}); };
    std::vector<std::string> f = fills();
    ASSERT_EQ(f.size(), 1u);
    int l, t, r, b;
    ASSERT_EQ(std::sscanf(f[0].c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b), 4);
    EXPECT_EQ(l, bar0->FractionToX(0));
    EXPECT_EQ(r, bar1->FractionToX(bar1->TickToFraction(480, false)) - bar1->GetLeadingWidth());

    // From the last bar of the first system into the next system: the head runs on past the
    // first system's right end.
    CLine* line = score->GetLine(0);
    const int last = line->GetFirstBarIndex() + line->GetBarCount() - 1;
    score->GetTrkBar(0, last)->SetCurrent();
    CBar* end = score->GetBar(last);
    CBar* next = score->GetBar(last + 1);
    f = fills();
    ASSERT_EQ(f.size(), 1u);
    ASSERT_EQ(std::sscanf(f[0].c_str(), "FillRect %d %d %d %d", &l, &t, &r, &b), 4);
    EXPECT_EQ(r, next->FractionToX(next->TickToFraction(480, false)) + line->GetRight() - next->GetLeft() -
                     next->GetLeadingWidth());
    EXPECT_GT(r, line->GetRight());
    EXPECT_EQ(end->GetIndex(), last);

    // A head of no duration still has a rectangle two pixels wide.
    note->Head(0)->SetDuration(0);
    RECT rect;
    note->GetPartBounds(&rect, 0);
    EXPECT_EQ(rect.right - rect.left, 2);

    // In a performance display mode a notated note draws exactly as a performance note.
    RecordBuf nb, pb;
    CNote* notated = OneHead(nb, 2, 3, true);
    notated->Head(0)->SetDuration(480);
    std::memcpy(pb.data(), nb.data(), 64);
    CRawNote* raw = reinterpret_cast<CRawNote*>(pb.data());
    ConstructClass(CRawNote::kType, raw);
    for (int mode = 1; mode <= 3; ++mode) {
        g_notation.performanceDisplay = std::uint8_t(mode);
        EXPECT_EQ(Record([&] { notated->Draw(); }), Record([&] { raw->Draw(); })) << mode;
    }
    g_notation.performanceDisplay = 0;
}

TEST_F(NoteHit, LetterMarksTakeTheTrackFontAfterALoad) {
    RecordBuf buf;
    CNote* note = OneHead(buf, 0, 3, true);
    NoteMark* letter = AddMark(note, 101);
    letter->SetFont(FontRef{3, 30, 1, 7});
    NoteMark* resolved = AddMark(note, 102, 0x01);
    resolved->SetFont(FontRef{3, 30, 1, 7});
    note->ResolveFonts(nullptr);
    FontRef track;
    g_model.currentTrack->GetTrackFont(&track);
    const FontRef a1 = note->GetMark(0)->Font(), a2 = note->GetMark(1)->Font();
    EXPECT_EQ(a1.face, track.face);
    EXPECT_EQ(a1.size, 12);
    EXPECT_EQ(a1.style, 0);
    EXPECT_EQ(a1.pad, 0);
    EXPECT_EQ(a2.size, 30) << "a mark whose font is resolved already is left";

    // A save maps the marks in place to write them; once written, the note gets back what it had.
    letter = note->GetMark(0);
    letter->SetFont(FontRef{3, 30, 1, 7});
    CFontArray table;
    {
        CFontArray::LiveKeeper keep(table);
        fw::ScopedGlobal<bool> saving(g_draw.fontsForSave, true);
        note->ResolveFonts(&table);
        EXPECT_EQ(note->GetMark(0)->Font().size, 12) << "the file takes the track's font";
    }
    const FontRef kept = note->GetMark(0)->Font();
    EXPECT_EQ(kept.face, 3);
    EXPECT_EQ(kept.size, 30);
    EXPECT_EQ(kept.style, 1);
    EXPECT_EQ(kept.pad, 7);
}

TEST_F(NoteHit, PlacingANoteFromALocation) {
    struct Case {
        const char* what;
        int staffKind;  // 0 standard, 2 tablature
        int position, value, dots;
        bool slash, rhythm, small;
        int shape;
        bool slashBit, stemless;
        int dotOffset;
    };
    const Case cases[] = {
        {"a dotted quarter on a line", 0, 2, 3, 1, false, false, false, 0, false, false, 1},
        {"a dotted eighth in a space", 0, 3, 4, 1, false, false, false, 0, false, false, 0},
        {"a slash half", 0, 0, 2, 0, true, false, false, 7, true, true, 0},
        {"a slash quarter", 0, 0, 3, 0, true, false, false, 6, true, true, 0},
        {"a rhythm half", 0, 0, 2, 0, false, true, false, 5, true, false, 0},
        {"a rhythm eighth", 0, 0, 4, 0, false, true, false, 2, true, false, 0},
        {"a grace sixteenth", 0, -1, 5, 0, false, false, true, 0, false, false, 0},
        {"an open string on tablature (laid out with its stem: a line's dot above)", 2, 2, 3, 0, false, false, false, 32, false, true, 1},
    };
    for (const Case& c : cases) {
        CTrack* track = g_model.currentTrack;
        track->SetStaffKind(c.staffKind);
        if (c.staffKind == 2) track->SetDefaultTuning();
        ScoreLocation at;
        at.voice = 2;
        at.time = 480;
        at.position = 300;
        at.staffPosition = c.position;
        at.pitch = 65;
        at.accidental = 1;
        at.noteValue = std::int16_t(c.value);
        at.dots = std::int16_t(c.dots);
        at.slashRequest = c.slash;
        at.rhythmRequest = c.rhythm;
        at.smallNote = c.small;
        at.tupletCount = 3;
        at.tupletSpace = 2;
        at.velocity = 90;
        at.playDuration = 200;
        at.stemDirection = 2;
        RecordBuf buf;
        CNote* note = MakeNote(buf, 1, 0);
        note->PlaceAt(at);
        EXPECT_EQ(note->TypeCode(), CNote::kType) << c.what;
        EXPECT_EQ(note->HeadCountField(), 1) << c.what;
        EXPECT_EQ(note->TimeField(), 480) << c.what;
        EXPECT_EQ(note->PositionField(), 300) << c.what;
        EXPECT_EQ(note->VoiceField(), 2) << c.what;
        EXPECT_EQ(note->NoteValue(), c.value) << c.what;
        EXPECT_EQ(note->DotCount(), c.dots) << c.what;
        EXPECT_EQ(note->IsGrace(), c.small) << c.what;
        EXPECT_EQ(note->Head(0)->Shape(), c.shape) << c.what;
        EXPECT_EQ(note->IsSlash(), c.slashBit) << c.what;
        EXPECT_EQ(note->IsStemless(), c.stemless) << c.what;
        EXPECT_EQ(note->Head(0)->DotOffset(), c.dotOffset) << c.what;
        EXPECT_EQ(note->Head(0)->Position(), c.position) << c.what;
        EXPECT_EQ(note->Head(0)->Accidental(), 1) << c.what;
        EXPECT_EQ(note->Head(0)->Byte(NoteHead::kVelocity), 90) << c.what;
        EXPECT_EQ(note->Head(0)->Duration(), 200) << c.what;
        EXPECT_EQ(note->TupletCount(), 3) << c.what;
        EXPECT_EQ(note->TupletSpace(), 2) << c.what;
        if (c.staffKind == 2) EXPECT_EQ(note->Head(0)->Pitch(), track->GetOpenStringKey(track->GetStringOfPosition(2)));
        else EXPECT_EQ(note->Head(0)->Pitch(), 65) << c.what;
        if (!c.slashBit) { EXPECT_FALSE(note->IsStemUp()) << c.what << ": the location's stem mode 2 is down"; }
        track->SetStaffKind(0);
    }
}
