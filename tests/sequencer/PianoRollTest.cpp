// The piano roll over the first track of a small score: its scales and hit zones, its picture
// (notes, colours, grid, play cursor), the tools driven by the mouse, each change undone back to
// the first bytes, and the keyboard strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "GraphicWindowFixture.h"
#include "edit/Commands.h"
#include "framework/Cursor.h"
#include "framework/Input.h"
#include "model/Bar.h"
#include "model/Select.h"
#include "model/Track.h"
#include "notation/RawNote.h"
#include "platform/Artist.h"
#include "platform/Devices.h"
#include "platform/DrawGlobals.h"
#include "sequencer/PianoRollLabelView.h"
#include "sequencer/PianoRollTools.h"
#include "sequencer/SequencerGlobals.h"
#include "support/Definitions.h"
#include "support/MidiRecorder.h"
#include "support/PictureCompare.h"
#include "support/TempHome.h"
#include "support/TestData.h"

namespace {

// While it lives, the output list holds one port (id 7, place 0) and the track plays its first
// voice on that port's channel 9.
class DrumPort {
public:
    // The track names its output by the port's id, so the list must hold a port whose id equals
    // the 7 given to SetDevice. The name is cut to the size of the field and stays terminated.
    explicit DrumPort(CTrack* track, const char* name = "") {
        DeviceRecord port{};
        port.id = 7;
        std::snprintf(port.name, sizeof port.name, "%s", name);
        ports_.Add(port);
        SetMidiOutPorts(&ports_);
        track->SetDevice(7);
        track->SetVoiceChannel(0, 9);
    }
    // The earlier list goes back before ports_ is destroyed, so the global pointer never refers to
    // a dead list.
    ~DrumPort() { SetMidiOutPorts(before_); }
    DrumPort(const DrumPort&) = delete;
    DrumPort& operator=(const DrumPort&) = delete;

private:
    // Read by its initialiser, before the constructor body puts ports_ in its place; after that
    // the earlier list could no longer be asked for.
    CDevices* before_ = GetMidiOutPorts();
    CDevices ports_;
};

// Builds on the graphic window's score, frame, roll and ruler. SetUp brings zoom, top row and
// track to fixed values, so that tests can write ticks and pitches and let At turn them into
// pixels.
class PianoRollTest : public GraphicWindowTest {
protected:
    // The order counts: the window gets its size before the row count is checked, the location is
    // set before RefreshTrack, and the MIDI record is emptied last, so that it holds nothing sent
    // during the preparation.
    void SetUp() override {
        GraphicWindowTest::SetUp();
        edit::RegisterOperations();
        // Room for 40 key rows.
        frame->MoveWindow(0, 0, 900, 900);
        // The size change is worked off first, because VisibleRows depends on the height the roll
        // really has by then.
        ui::RunUntilIdle();
        ASSERT_GE(roll->VisibleRows(), 40);
        score->doc->location.allVoices = 0;
        score->doc->location.voice = 0;
        score->doc->location.trackIndex = 0;
        // The zoom is the number of pixels for 480 ticks, so 480 / 48 gives ten ticks and a bar of
        // 1920 ticks is 192 pixels wide.
        ruler->SetZoom(48);  // ten ticks a pixel
        roll->RefreshTrack();
        ShowTop(72);
        testsupport::RecordedMidi().clear();
    }
    // Roll and strip each hold their own top note, so both are set here to keep the rows side by
    // side. Points made by At before this call belong to the old rows.
    void ShowTop(int top) {
        roll->SetTopNote(top);
        frame->GetLabelView()->SetTopNote(top);
        roll->Invalidate();
        roll->UpdateWindow();
        ui::RunUntilIdle();
    }
    // A one-head performance note of track 0 at a time of a bar.
    CRawNote* Note(int bar, int time, int pitch, int length, int voice = 0, bool selected = false) {
        // The time is counted from the start of this bar, not from the start of the score. The
        // note goes straight into the bar without an undo step, which is why tests take their
        // first AllRuns after it and still expect an undo position of 1 after one edit.
        CTrkBar* tb = score->score->GetTrkBar(0, bar);
        tb->SetCurrent();
        PerformanceEvent e;
        e.time = time;
        e.voice = voice;
        e.duration = length;
        e.key = std::uint8_t(pitch);
        e.byte9 = 100;
        EXPECT_TRUE(tb->AddPerformanceNote(e));
        // The note is looked up again by time, voice and pitch, since adding it yields just
        // success or failure. The walk ends at the item of type 255; of two equal notes the later
        // one is returned, and null if none matches.
        CRawNote* found = nullptr;
        for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (i->TypeCode() == CRawNote::kType && i->TimeField() == time && i->VoiceField() == voice &&
                static_cast<CRawNote*>(i)->Head(0)->Pitch() == pitch)
                found = static_cast<CRawNote*>(i);
        // The last argument is false in each call, so several notes made as selected stay selected
        // together.
        if (found && selected) score->doc->GetSelection()->SelectItem(found, 0, tb, false);
        return found;
    }
    int Kh() const { return roll->KeyHeight(); }
    // The middle of a pitch's row at a tick.
    POINT At(long tick, int pitch) const {
        // The result depends on the present zoom, origin and top note, so a point has to be made
        // after any scrolling. With a top of 72, pitch 70 lies at two and a half row heights; the
        // half keeps the point off the lines between rows.
        return POINT{roll->TimeToX(tick), Kh() * (roll->GetTopNote() - pitch) + Kh() / 2};
    }
    COLORREF Pixel(CWnd* w, int x, int y) {
        // Painting still pending is done first, otherwise the pixel read would be that of the old
        // picture.
        w->UpdateWindow();
        CClientDC dc(w);
        return dc.GetPixel(x, y);
    }
    // Turns the recorded MIDI into signed keys: 60 for a note on, -60 for its end. A note on with
    // velocity 0 counts as an end, as MIDI has it, and the channel is masked away. Other messages
    // are left out.
    std::vector<int> NotesOn() {
        std::vector<int> out;
        for (const auto& s : testsupport::RecordedMidi())
            if ((s.a & 0xF0) == 0x90 || (s.a & 0xF0) == 0x80) out.push_back((s.a & 0xF0) == 0x90 && s.c > 0 ? s.b : -s.b);
        return out;
    }
    // Every live note head of track 0: bar, absolute start, length, pitch.
    struct Head {
        int bar;
        long start;
        int length, pitch;
        bool selected;
        bool operator==(const Head&) const = default;
    };
    // The start counts from the beginning of the score, while the bar is an index from 0. A head
    // is reported as selected if both the note's bit and the head's own flag are set, since one
    // note can carry several heads.
    std::vector<Head> Heads() {
        std::vector<Head> out;
        roll->ForEachHead(0, 1000, [&](const CPianoRollView::HeadPlace& p) {
            out.push_back({p.bar, p.start, int(p.note->Head(p.head)->Duration()), p.pitch,
                           p.note->IsSelectedBit() && p.note->Head(p.head)->IsSelected()});
            // True lets the walk go on to the next head.
            return true;
        });
        return out;
    }
    // Goes through two tables, role to colour index and index to colour, so the expectations hold
    // with whatever colours the roles have been given.
    static COLORREF RoleColour(int role) { return ColorTable[g_draw.roleColors[role]]; }
};

}  // namespace

// --- scales and hits ----------------------------------------------------------------------------

TEST_F(PianoRollTest, PitchAtYClampsAndSnapXRoundsToTheNearestGridLineATieGoingDown) {
    const int kh = Kh();
    ASSERT_GT(kh, 0);
    EXPECT_EQ(roll->PitchAtY(0), 72);
    EXPECT_EQ(roll->PitchAtY(kh - 1), 72);
    EXPECT_EQ(roll->PitchAtY(kh), 71);
    // A hundred rows below 72 would be pitch -28, which is held at 0.
    EXPECT_EQ(roll->PitchAtY(kh * 100), 0) << "below pitch 0";
    ShowTop(127);
    EXPECT_EQ(roll->PitchAtY(-5 * kh), 127) << "above the top row";
    // The grid belongs to the ruler, and the roll's SnapX reads it there.
    ruler->GetGrid().on = true;
    ruler->GetGrid().size = 120;
    // x is ten ticks a pixel: 5 px = 50 ticks, 6 px = 60 (the tie), 7 px = 70.
    const struct {
        int x;
        long want;
    } cases[] = {{0, 0}, {5, 0}, {6, 0}, {7, 120}, {18, 120}, {-30, 0}};
    for (const auto& c : cases) EXPECT_EQ(roll->SnapX(c.x), c.want) << c.x;
    ruler->GetGrid().on = false;
    // With the grid off the tick under the pixel comes back unrounded.
    EXPECT_EQ(roll->SnapX(7), 70);
}

// Zone 0 means no note, 1 to 3 are the thirds from left to right. For the note of 480 ticks the
// borders lie at 160 and 320, and tick 320 itself still belongs to the middle.
TEST_F(PianoRollTest, HitZonesAreThirdsHalvesOnPercussionAndTheLaterStartWins) {
    Note(0, 0, 60, 480);
    Note(0, 0, 64, 960);
    Note(0, 480, 64, 480);
    Note(0, 960, 62, 20);          // shorter than 60: shown and hit as 60
    Note(0, 0, 67, 480, 1);        // a voice not shown
    struct Case {
        long tick;
        int pitch, zone;
        // Here -1 stands for no head at all, and then the item of the hit must be null.
        long start;  // of the head hit
    } cases[] = {
        {10, 60, 1, 0},     {150, 60, 1, 0},   {170, 60, 2, 0}, {320, 60, 2, 0}, {330, 60, 3, 0}, {470, 60, 3, 0},
        {600, 60, 0, -1},   {300, 64, 1, 0},   {400, 64, 2, 0},   {500, 64, 1, 480}, {900, 64, 3, 480},
        {1000, 62, 2, 960}, {1010, 62, 3, 960}, {1030, 62, 0, -1}, {100, 67, 0, -1},
    };
    // At pitch 64 two notes overlap from 480 to 960. Tick 400 lies in the middle third of the long
    // one (320 to 640), but tick 500 is 20 ticks into the later one and so gives zone 1 of that.
    for (const auto& c : cases) {
        PianoRollHit hit;
        // The ticks of the table pass through whole pixels of ten ticks, so values closer together
        // than that could not be told apart.
        const POINT p = At(c.tick, c.pitch);
        EXPECT_EQ(roll->HitTestNote(p, &hit), c.zone) << c.tick << " " << c.pitch;
        if (c.start >= 0 && hit.item) {
            // A hit names its item and head with the start of the bar; the play start is relative
            // to that bar, so the two are added to get the tick in the score.
            EXPECT_EQ(hit.barStart + hit.item->GetPlayStart(hit.head), c.start) << c.tick;
        } else if (c.start < 0) {
            EXPECT_EQ(hit.item, nullptr);
        }
    }
    // A percussion staff: every note 60 ticks, halves.
    score->score->GetTrack(0)->SetStaffKind(1);
    // The roll takes the staff kind over in RefreshTrack; setting it on the track alone would
    // leave the roll with thirds.
    roll->RefreshTrack();
    ASSERT_TRUE(roll->IsPercussionMode());
    EXPECT_EQ(roll->GetNewNoteLength(), 60);
    // Of the 60 ticks shown, 20 falls in the first half and 40 in the second. A null hit is
    // allowed when just the zone is wanted.
    EXPECT_EQ(roll->HitTestNote(At(20, 60), nullptr), 1);
    EXPECT_EQ(roll->HitTestNote(At(40, 60), nullptr), 2);
    EXPECT_EQ(roll->HitTestNote(At(150, 60), nullptr), 0) << "the rest of its length is not shown";
}

TEST_F(PianoRollTest, NoteRectanglesShowAtLeastSixtyTicksAndSixtyOnPercussion) {
    CRawNote* shortNote = Note(1, 240, 70, 30);
    CRawNote* longNote = Note(0, 0, 71, 1000);
    const int kh = Kh();
    const struct {
        CRawNote* note;
        long barStart;
        // The short note starts at 1920 + 240 = 2160 ticks, pixel 216, and its 30 ticks are
        // widened to 60, which ends it at 222. Its row is the third from the top, 72 - 70 = 2 row
        // heights down.
        int left, right, top;
    } cases[] = {{shortNote, 1920, 216, 222, kh * 2}, {longNote, 0, 0, 100, kh * 1}};
    for (const auto& c : cases) {
        const RECT r = roll->GetNoteRect(c.note, 0, c.barStart);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.top, c.top);
        // The rectangle ends one pixel above the next row, which leaves room for the line between
        // the keys.
        EXPECT_EQ(r.bottom, c.top + kh - 1);
    }
    score->score->GetTrack(0)->SetStaffKind(1);
    roll->RefreshTrack();
    const RECT r = roll->GetNoteRect(longNote, 0, 0);
    // 60 ticks at ten a pixel, although the note itself lasts 1000.
    EXPECT_EQ(r.right - r.left, 6);
    EXPECT_EQ(sequencer::ShownLength(30, false), 60);
    // Normal staves have a lower limit of 60 and keep longer notes as they are; on percussion the
    // length plays no part in what is shown.
    EXPECT_EQ(sequencer::ShownLength(3000, true), 60);
}

TEST_F(PianoRollTest, TheStartingPitchCentresTheNotesAndIs72WithoutThem) {
    EXPECT_EQ(roll->ComputeCentrePitch(), 72);
    const int v = roll->VisibleRows();
    ASSERT_GT(v, 4);
    Note(0, 0, 40, 480);
    Note(0, 480, 50, 480);
    // The 10 is the span from 40 to 50, and half the spare rows go above the highest note. With 40
    // rows that is 50 + 15 = 65. The lower limit v keeps the rows from running below the keyboard.
    EXPECT_EQ(roll->ComputeCentrePitch(), std::clamp(50 + (v - 10) / 2, v, 127));
    Note(0, 960, 126, 480);
    // Now the span is 126 - 40 = 86, more than 40 rows would hold. The spare is then negative and
    // the top falls below the highest note: (40 - 86) / 2 = -23 gives 103, so both ends are cut
    // off alike.
    EXPECT_EQ(roll->ComputeCentrePitch(), std::min(127, std::max(v, 126 + (v - 86) / 2)));
    // A document given anew opens at that pitch.
    holder->SetTitle(nullptr);
    // The document is taken away first so that giving it back counts as a new opening; the 72 from
    // SetUp would otherwise stay as the top row.
    holder->SetTitle(score->doc.get());
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetTopNote(), roll->ComputeCentrePitch());
}

TEST_F(PianoRollTest, TheCornerTextGivesBarBeatTickAndTheKeysNameAndNumber) {
    CEmptyPaneView* corner = frame->GetEmptyPane();
    char text[200];
    const struct {
        long time;
        int pitch;
        // Bars and beats count from 1, ticks from 0 in three digits. With 1920 ticks to a bar and
        // 480 to a beat, 1920 + 480 + 7 is bar 2, beat 2, tick 7. A pitch of -1 leaves out the
        // second line with the key.
        const char* want;
    } cases[] = {{0, -1, "1:1:000"}, {1920 + 480 + 7, -1, "2:2:007"}, {1920 * 40 + 5, -1, "41:1:005"}};
    for (const auto& c : cases) {
        roll->ShowPositionText(c.time, c.pitch, false);
        corner->GetWindowText(text, sizeof text);
        EXPECT_STREQ(text, c.want);
    }
    roll->ShowPositionText(0, 60, false);
    corner->GetWindowText(text, sizeof text);
    const std::string s = text;
    // The position must stand at the very start and end with the line break. Of the key's name
    // just the number in brackets is checked, so the spelling of the name is left open.
    EXPECT_EQ(s.rfind("1:1:000\n", 0), 0U) << s;
    EXPECT_NE(s.find("(60)"), std::string::npos) << s;
    // The pitch shown is also kept in the sequencer's globals, where other code can read it.
    EXPECT_EQ(g_sequencer.lastShownPitch, 60);
    roll->ShowLengthText(true, 240);
    corner->GetWindowText(text, sizeof text);
    EXPECT_STREQ(text, "240");
}

TEST_F(PianoRollTest, AHeadsPlayVoiceNamesItsColourRole) {
    // A head is laid over zeroed bytes, so the play voice is the one value that differs between
    // the cases and no score is needed.
    std::uint8_t bytes[NoteHead::kSize] = {};
    auto* head = reinterpret_cast<NoteHead*>(bytes);
    const struct {
        // The stored voice counts from 1, and 0 means that the head has none of its own, reported
        // as -1. For 0x13 the upper four bits are ignored: the 3 that remains is voice 2.
        int byte, want;
    } cases[] = {{0, -1}, {1, 0}, {4, 3}, {0x13, 2}};
    for (const auto& c : cases) {
        head->SetByte(NoteHead::kPlayVoice, std::uint8_t(c.byte));
        EXPECT_EQ(sequencer::GetHeadPlayVoice(*head), c.want) << c.byte;
    }
}

// --- the picture ------------------------------------------------------------------------------

TEST_F(PianoRollTest, NotesShowInTheirRoleSelectedInRoleNineAndHiddenVoicesBeneathInRoleEight) {
    Note(0, 0, 70, 480, 0, false);
    Note(0, 960, 70, 480, 0, true);
    Note(0, 480, 68, 960, 1);             // voice 1, not shown
    Note(0, 960, 68, 480, 0);             // over it, voice 0
    CRawNote* played = Note(0, 0, 66, 480);
    // The byte counts from 1, so 3 gives voice 2 and thereby role 2, although the note itself lies
    // in voice 0.
    played->Head(0)->SetByte(NoteHead::kPlayVoice, 3);  // plays in voice 2
    roll->Invalidate();
    const int kh = Kh();
    // Frame and bevels take pixels at the top and bottom of a row, so a lower row might have no
    // plain fill left in its middle to read.
    ASSERT_GT(kh, 6);
    auto inside = [&](long tick, int pitch) { return Pixel(roll, roll->TimeToX(tick), At(tick, pitch).y); };
    EXPECT_EQ(inside(240, 70), RoleColour(0));
    EXPECT_EQ(inside(1200, 70), RoleColour(9)) << "selected";
    // At tick 600 just the note of voice 1 is there (480 to 1440). At 1200 the note of voice 0
    // lies over it, so the same row shows both the hidden role and the drawing order.
    EXPECT_EQ(inside(600, 68), RoleColour(8)) << "a voice not shown";
    EXPECT_EQ(inside(1200, 68), RoleColour(0)) << "the shown voice on top";
    EXPECT_EQ(inside(240, 66), RoleColour(2)) << "the head's play voice";
    // Frame and bevel of the note at 0, pitch 70.
    const int left = roll->TimeToX(0), right = roll->TimeToX(480), top = kh * (72 - 70), bottom = top + kh - 1;
    EXPECT_EQ(Pixel(roll, left + 10, top), ColorTable[0]) << "frame";
    EXPECT_EQ(Pixel(roll, left + 10, top + 1), ColorTable[132]) << "light bevel";
    EXPECT_EQ(Pixel(roll, right - 2, top + 4), ColorTable[133]) << "dark bevel on the right";
    EXPECT_EQ(Pixel(roll, left + 10, bottom - 2), ColorTable[133]) << "dark bevel below";
}

TEST_F(PianoRollTest, PercussionNotesAreDiamonds) {
    CRawNote* note = Note(0, 480, 60, 480);
    score->score->GetTrack(0)->SetStaffKind(1);
    roll->RefreshTrack();
    const RECT r = roll->GetNoteRect(note, 0, 0);
    // The note starts on a row's left edge and is 6 pixels wide; its centre is inside the diamond,
    // while the pixel one in from the corner lies outside the slanted side.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    EXPECT_EQ(Pixel(roll, cx, cy), ColorTable[0]) << "the middle";
    EXPECT_NE(Pixel(roll, r.left + 1, r.top + 1), ColorTable[0]) << "a corner is outside the diamond";
}

TEST_F(PianoRollTest, BeatLinesGoWhenAPixelCoversMoreThan60TicksAndBarLinesRunPastTheLastBar) {
    const int y = At(0, 61).y;  // inside a row, away from the key lines
    const COLORREF beat = ColorTable[136], bar = ColorTable[137];
    EXPECT_EQ(Pixel(roll, roll->TimeToX(480), y), beat);
    EXPECT_EQ(Pixel(roll, roll->TimeToX(1920), y), bar);
    // 480 / 7 is about 68.6 ticks a pixel, just over the limit, so the beat lines vanish while bar
    // lines stay.
    ruler->SetZoom(7);  // 480 / 7 > 60 ticks a pixel
    roll->UpdateWindow();
    EXPECT_NE(Pixel(roll, roll->TimeToX(480), y), beat);
    const int bars = score->score->GetBarCount();
    const long length = score->score->GetBar(bars - 1)->GetLength();
    long end = 0;
    for (int b = 0; b < bars; ++b) end += score->score->GetBar(b)->GetLength();
    // The last bar at the left edge.
    frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, UINT((end - length) / 480), true);
    ui::RunUntilIdle();
    ASSERT_EQ(roll->GetOrigin(), end - length);
    RECT client;
    roll->GetClientRect(&client);
    // A pixel outside the client area could not be read, so the check comes before the two bar
    // lines are looked for.
    ASSERT_LT(roll->TimeToX(end + 2 * length), client.right) << "two bars past the end in view";
    // Past the end the grid goes on with the length of the last bar, so lines are expected at that
    // distance and at twice that distance.
    EXPECT_EQ(Pixel(roll, roll->TimeToX(end + length), y), bar);
    EXPECT_EQ(Pixel(roll, roll->TimeToX(end + 2 * length), y), bar);
}

TEST_F(PianoRollTest, ThePlayCursorFollowsThePlayPositionAndDrawnTwiceRestoresThePixels) {
    // Tick 600 lies between the beat lines at 480 and 960, and row 61 is empty, so the pixel is
    // plain background until the cursor comes.
    const int y = At(0, 61).y, x = roll->TimeToX(600);
    const COLORREF before = Pixel(roll, x, y);
    long position = 600;
    // The hint carries the position itself in the pointer's value, not the address of a variable;
    // the view must never follow it.
    roll->OnUpdate(nullptr, CTimeRulerView::kPlayPositionHint, reinterpret_cast<void*>(std::intptr_t(position)));
    EXPECT_EQ(roll->GetCursorTime(), 600);
    EXPECT_NE(Pixel(roll, x, y), before);
    roll->SetPlayCursor(900);
    EXPECT_EQ(Pixel(roll, x, y), before) << "the old line is gone";
    // The line is one pixel wide, so the pixel to its right serves as the background to compare
    // with. Tick 900 is no beat either, and without a cursor the two are equal.
    EXPECT_NE(Pixel(roll, roll->TimeToX(900), y), Pixel(roll, roll->TimeToX(900) + 1, y));
    // A repaint keeps the line where it is.
    roll->Invalidate();
    EXPECT_NE(Pixel(roll, roll->TimeToX(900), y), Pixel(roll, roll->TimeToX(900) + 1, y));
    roll->SetPlayCursor(900 + 1920 * 500);  // out of view
    // Moving the cursor out of view still has to take the old line off the roll.
    EXPECT_EQ(Pixel(roll, roll->TimeToX(900), y), Pixel(roll, roll->TimeToX(900) + 1, y));
}

TEST_F(PianoRollTest, WithoutNotesOrADocumentTheGridIsEmptyAndTheToolsDoNothing) {
    // Without a document the roll must give its defaults, and each tool gets a press, so that none
    // of them reaches for a track that is not there.
    holder->SetTitle(nullptr);
    ui::RunUntilIdle();
    EXPECT_EQ(roll->ComputeCentrePitch(), 72);
    EXPECT_EQ(roll->HitTestNote(POINT{10, 10}, nullptr), 0);
    roll->SetDrawTool();
    ui::Click(roll, 20, 20);
    roll->SetEraseTool();
    ui::Click(roll, 20, 20);
    roll->SetSelectTool();
    ui::Drag(roll, {{5, 5}, {60, 60}});
    ui::RunUntilIdle();
    // A tool that took the mouse and then gave up would still hold the capture here and swallow
    // the next clicks.
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    holder->SetTitle(score->doc.get());
    ui::RunUntilIdle();
    EXPECT_TRUE(Heads().empty());
}

// Each scene's piano roll and keyboard strip against their reference pictures.
TEST_F(PianoRollTest, TheRollAndTheStripMatchTheirPictures) {
    // A smaller window: about 24 key rows and four bars at 20 ticks a pixel.
    frame->MoveWindow(0, 0, 520, 520);
    ruler->SetZoom(24);
    ui::RunUntilIdle();
    Note(0, 0, 70, 480, 0, false);
    Note(0, 960, 70, 480, 0, true);   // selected: role 9
    Note(0, 480, 68, 960, 1);         // a voice not shown, beneath
    Note(0, 960, 68, 480, 0);         // the shown voice over it
    CRawNote* played = Note(1, 0, 66, 960);
    // The stored 3 makes this note appear in the colour of voice 2 in every scene that shows it.
    played->Head(0)->SetByte(NoteHead::kPlayVoice, 3);  // its own voice's colour
    Note(1, 960, 64, 30);             // shorter than 60 ticks: shown as 60
    Note(2, 480, 61, 480);
    CTrack* track = score->score->GetTrack(0);
    // The key names are found through the track's port and channel, so the port has to be in place
    // before the strip is drawn with the definitions. Both stay alive until all scenes are done.
    const DrumPort drums(track);
    testsupport::Definitions defs(".Note Names\n[Kit]\n60=Low Tom\n61=Side Stick\n62=Snare\n64=Hat\n66=Crash\n"
                                  "68=Ride\n70=Bell\n.Instrument Definitions\n[Drums]\nKey[*,*]=Kit\n",
                                  "9=Drums\n");
    const int bars = score->score->GetBarCount();
    long end = 0;
    for (int b = 0; b < bars; ++b) end += score->score->GetBar(b)->GetLength();
    const long lastLength = score->score->GetBar(bars - 1)->GetLength();
    struct Scene {
        const char* name;
        // The scenes run in this order and each starts from what the one before left behind. The
        // last relies on the staff kind 0 set by the third, so they can't be reordered or left out
        // singly.
        std::function<void()> set;
    } scenes[] = {
        // Bevels, role 9 selected, role 8 beneath, a play voice's colour; the keyboard strip.
        {"notes", [] {}},
        // Diamonds, and the kit's key names in the strip.
        {"percussion", [&] {
             track->SetStaffKind(1);
             // Refreshing makes the roll take over the new staff kind; the strip asks the track
             // when it is drawn.
             roll->RefreshTrack();
         }},
        // Rows of a seventh: the strip draws only the C lines and their names.
        {"divisor7", [&] {
             track->SetStaffKind(0);
             roll->RefreshTrack();
             frame->SetVerticalZoom(7);
             ShowTop(72);
         }},
        // Zoomed out past 60 ticks a pixel, the last bar at the left: bar lines only, the last
        // bar's grid running on.
        {"past-the-end", [&] {
             frame->SetVerticalZoom(3);
             ruler->SetZoom(7);
             // The scroll comes after the zoom, so that the last bar is put at the left edge in
             // the scale in which the picture is taken.
             frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, UINT((end - lastLength) / 480), true);
             ShowTop(72);
         }},
    };
    testsupport::TempHome dir;
    for (const Scene& scene : scenes) {
        scene.set();
        roll->Invalidate();
        frame->GetLabelView()->Invalidate();
        ui::RunUntilIdle();
        // Two pictures a scene, told apart by the ending of the name, which also names the
        // reference picture.
        for (CWnd* w : {static_cast<CWnd*>(roll), static_cast<CWnd*>(frame->GetLabelView())}) {
            const std::string name = std::string(scene.name) + (w == roll ? "-roll.png" : "-strip.png");
            const std::string png = dir.root() + "/" + name;
            // The picture is written and read back before the comparison, so both sides come out
            // of an image file.
            ASSERT_TRUE(w->SaveImage(png));
            CBitmap picture;
            ASSERT_TRUE(picture.LoadFile(png));
            testsupport::ExpectPictureMatches(picture, testsupport::TestDataPath("sequencer/pianoroll/" + name));
        }
    }
}

// --- the tools --------------------------------------------------------------------------------

TEST_F(PianoRollTest, DrawMakesAPerformanceNoteOf480TicksVelocity100InTheCurrentVoiceOneUndoStep) {
    // The runs of the untouched score; every undo in this test is measured against them, not just
    // against the number of notes.
    const auto first = score->AllRuns();
    roll->SetDrawTool();
    ruler->GetGrid().on = true;
    ruler->GetGrid().size = 120;
    const POINT p = At(485, 65);
    ui::Click(roll, p.x, p.y);
    ui::RunUntilIdle();
    // The click at 485 snaps to the line at 480. The new note is selected, so the flag is true in
    // the expected head.
    ASSERT_EQ(Heads(), (std::vector<Head>{{0, 480, 480, 65, true}}));
    const std::vector<CBarItem*> live = score->Live(0, 0);
    const auto it = std::find_if(live.begin(), live.end(), [](CBarItem* i) { return i->TypeCode() == CRawNote::kType; });
    ASSERT_NE(it, live.end());
    EXPECT_EQ(static_cast<CRawNote*>(*it)->Head(0)->Byte(NoteHead::kVelocity), 100);
    EXPECT_EQ((*it)->VoiceField(), 0);
    // One undo suffices, which shows that making the note and selecting it did not leave two
    // steps.
    score->doc->Undo();
    EXPECT_EQ(score->AllRuns(), first);
    // On a percussion staff, 60 ticks.
    score->score->GetTrack(0)->SetStaffKind(1);
    roll->RefreshTrack();
    // The same point again: the roll has not scrolled, and the snapped start is the same, so just
    // the length changes with the staff kind.
    ui::Click(roll, p.x, p.y);
    ui::RunUntilIdle();
    ASSERT_EQ(Heads().size(), 1U);
    EXPECT_EQ(Heads()[0].length, 60);
}

TEST_F(PianoRollTest, ANoteDrawnPastTheLastBarAppendsBarsAndUndoTakesThemAway) {
    const int bars = score->score->GetBarCount();
    long end = 0;
    for (int b = 0; b < bars; ++b) end += score->score->GetBar(b)->GetLength();
    const long length = score->score->GetBar(bars - 1)->GetLength();
    frame->Splitter().ScrollPanes(ruler, SB_THUMBPOSITION, -1, UINT(end / 480), true);
    ui::RunUntilIdle();
    // The clicks below count from this origin. A score whose end were no multiple of 480 would
    // stop the test here rather than put them in the wrong bar.
    ASSERT_EQ(roll->GetOrigin(), end);
    roll->SetDrawTool();
    const POINT p = At(end + length + 480, 70);
    ui::Click(roll, p.x, p.y);
    ui::RunUntilIdle();
    // The point lies 480 ticks into the second bar after the end, so one empty bar is added before
    // the one that gets the note. Bar indices count from 0, hence bars + 1 for the note.
    EXPECT_EQ(score->score->GetBarCount(), bars + 2);
    const std::vector<Head> heads = Heads();
    ASSERT_EQ(heads.size(), 1U);
    EXPECT_EQ(heads[0].bar, bars + 1);
    EXPECT_EQ(heads[0].start, end + length + 480);
    // Bars and note belong to one step: a single undo must remove both.
    score->doc->Undo();
    EXPECT_EQ(score->score->GetBarCount(), bars);
    EXPECT_TRUE(Heads().empty());
    // Redo brings the bars and the note back, and a second undo leaves the runs as they were.
    auto placed = [this] {
        std::vector<Head> out = Heads();
        for (Head& h : out) h.selected = false;
        return out;
    };
    // Taken after the undo, so later undos are compared with the state that a first round of
    // appending and undoing leaves.
    const auto runs = score->AllRuns();
    score->doc->Redo();
    EXPECT_EQ(score->score->GetBarCount(), bars + 2);
    ASSERT_EQ(placed().size(), 1U);
    EXPECT_EQ(placed()[0].start, heads[0].start);
    score->doc->Undo();
    EXPECT_EQ(score->AllRuns(), runs);
    // A note drawn past the end again finds fresh bars: only it shows, and the undo and redo of
    // a note drawn into one of those bars keep both notes.
    ui::Click(roll, At(end + 960, 70).x, p.y);
    ui::RunUntilIdle();
    ASSERT_EQ(score->score->GetBarCount(), bars + 1);
    ASSERT_EQ(Heads().size(), 1U);
    EXPECT_EQ(Heads()[0].start, end + 960);
    ui::Click(roll, At(end + 1920, 70).x, p.y);
    ui::RunUntilIdle();
    const std::vector<Head> two = placed();
    ASSERT_EQ(two.size(), 2U);
    score->doc->Undo();
    EXPECT_EQ(Heads().size(), 1U);
    score->doc->Redo();
    EXPECT_EQ(placed(), two);
    // Two clicks, two undos: the first removes the second note, the next the first note along with
    // its bar.
    score->doc->Undo();
    score->doc->Undo();
    EXPECT_EQ(score->score->GetBarCount(), bars);
    EXPECT_EQ(score->AllRuns(), runs);
}

TEST_F(PianoRollTest, DrawDragsMoveByTheFirstThirdRepitchByTheMiddleAndResizeByTheLast) {
    Note(0, 480, 60, 480);
    const auto first = score->AllRuns();
    roll->SetDrawTool();
    ruler->GetGrid().on = true;
    ruler->GetGrid().size = 120;
    struct Case {
        // The zone follows from where the drag starts in the note from 480 to 960: 500 is 20 ticks
        // in, 720 is 240, and 900 is 420. The target gives both a new time and a new pitch, so the
        // part that must be ignored is tested too.
        long from;
        int fromPitch;
        long to;
        int toPitch;
        Head want;
    } cases[] = {
        {500, 60, 740, 63, {0, 720, 480, 60, false}},   // first third: time only, snapped
        {720, 60, 900, 63, {0, 480, 480, 63, false}},   // middle third: pitch only
        {900, 60, 1255, 58, {0, 480, 840, 60, false}},  // last third: length, a multiple of the grid
        {900, 60, 500, 60, {0, 480, 120, 60, false}},   // never shorter than a step
    };
    for (const auto& c : cases) {
        // Emptied for each case, since the sounds checked below must come from this drag alone.
        testsupport::RecordedMidi().clear();
        const POINT a = At(c.from, c.fromPitch), b = At(c.to, c.toPitch);
        // The halfway point gives the tool an intermediate movement, so more than one change
        // happens before the release and still one step must result.
        ui::Drag(roll, {a, POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}, b});
        ui::RunUntilIdle();
        ASSERT_EQ(Heads(), std::vector<Head>{c.want}) << c.from << " " << c.to;
        // The undo at the end of the previous case took its step back, and a new edit replaces
        // what could have been redone, so the position is 1 each time.
        EXPECT_EQ(score->doc->GetUndoPosition(), 1) << "one step";
        // Holds for the middle third alone. The first key heard is the one grabbed; keys passed on
        // the way may sound as well, so 63 is searched for rather than expected second.
        if (c.want.pitch != 60) {
            const std::vector<int> on = NotesOn();
            ASSERT_FALSE(on.empty());
            EXPECT_EQ(on.front(), 60);
            EXPECT_NE(std::find(on.begin(), on.end(), 63), on.end());
            EXPECT_EQ(on.back(), -63) << "the last pitch stops at the release";
        }
        score->doc->Undo();
        EXPECT_EQ(score->AllRuns(), first) << c.from << " " << c.to;
    }
}

TEST_F(PianoRollTest, ADrawDragWithCtrlLeavesTheNoteAndInsertsACopy) {
    Note(0, 480, 60, 480);
    roll->SetDrawTool();
    // Tick 720 is in the middle third, so the copy gets a new pitch but keeps its start at 480.
    const POINT a = At(720, 60), b = At(720, 64);
    ui::Drag(roll, {a, b}, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    const std::vector<Head> heads = Heads();
    ASSERT_EQ(heads.size(), 2U);
    // The order of heads with the same start is left open, so both are searched for.
    EXPECT_TRUE(std::any_of(heads.begin(), heads.end(), [](const Head& h) { return h.pitch == 60 && h.start == 480; }));
    EXPECT_TRUE(std::any_of(heads.begin(), heads.end(), [](const Head& h) { return h.pitch == 64 && h.start == 480; }));
}

TEST_F(PianoRollTest, AResizeUndoneOrCancelledGivesTheLengthBackAndACancelledDragShowsTheNoteAgain) {
    Note(0, 480, 60, 480);
    const auto first = score->AllRuns();
    roll->SetDrawTool();
    const POINT a = At(900, 60), b = At(1300, 60);
    ui::Press(roll, a.x, a.y);
    ui::Move(roll, b.x, b.y);
    ui::RunUntilIdle();
    // The resize already changes the score while the button is down: 1300 - 480 = 820, not rounded
    // as no grid is on here. That is why Escape has something to restore.
    EXPECT_EQ(Heads()[0].length, 820);
    ui::Key(roll, VK_ESCAPE);
    ui::RunUntilIdle();
    EXPECT_EQ(score->AllRuns(), first);
    EXPECT_EQ(score->doc->GetUndoPosition(), 0) << "a cancelled resize leaves no step";
    // The button is still down after Escape. Its release must find no drag to finish, and the next
    // press needs it up.
    ui::Release(roll, b.x, b.y);
    // A move cancelled: the lifted note is drawn again.
    const POINT m = At(720, 60);
    ui::Press(roll, m.x, m.y);
    ui::Move(roll, m.x, m.y - 3 * Kh());
    ui::RunUntilIdle();
    // During a move the note in the score keeps its pitch of 60; what follows the pointer is the
    // drag image. Three rows up would be pitch 63.
    ASSERT_NE(roll->GetDragImage().liftedItem, nullptr) << "the note is lifted";
    EXPECT_EQ(static_cast<CRawNote*>(roll->GetDragImage().liftedItem)->Head(0)->Pitch(), 60);
    ui::Key(roll, VK_ESCAPE);
    ui::RunUntilIdle();
    EXPECT_FALSE(roll->GetDragImage().on);
    EXPECT_EQ(roll->GetDragImage().liftedItem, nullptr);
    // The place where the note was lifted must be painted again, which the runs alone would not
    // show.
    EXPECT_EQ(Pixel(roll, m.x, m.y), RoleColour(0));
    ui::Release(roll, m.x, m.y);
    EXPECT_EQ(score->AllRuns(), first);
}

TEST_F(PianoRollTest, SelectBandsSelectTheHeadsInsideWhicheverWayTheyAreDraggedAndCtrlToggles) {
    Note(0, 480, 60, 240);
    Note(0, 960, 62, 240);
    Note(0, 1440, 70, 240);
    roll->SetSelectTool();
    // One row beyond each pitch named: the band runs from the middle of row 64 to that of row 58
    // and from tick 400 to 1300. It holds the notes at 60 and 62 whole, while the one at tick 1440
    // and pitch 70 is outside both ways.
    const POINT tl{At(400, 63).x, At(400, 63).y - Kh()}, br{At(1300, 59).x, At(1300, 59).y + Kh()};
    // Down to the right, up to the left, and from the lower left to the upper right: the corners
    // have to be put in order before the heads are looked for.
    const std::vector<std::pair<POINT, POINT>> bands = {{tl, br}, {br, tl}, {POINT{tl.x, br.y}, POINT{br.x, tl.y}}};
    for (const auto& [from, to] : bands) {
        ui::Drag(roll, {from, to});
        ui::RunUntilIdle();
        const std::vector<Head> heads = Heads();
        ASSERT_EQ(heads.size(), 3U);
        EXPECT_TRUE(heads[0].selected && heads[1].selected) << from.x << "," << from.y;
        EXPECT_FALSE(heads[2].selected);
    }
    // Ctrl: the band toggles what it holds; a click on nothing clears.
    ui::Drag(roll, {POINT{tl.x, At(1000, 62).y - Kh()}, POINT{br.x, At(1000, 62).y + Kh()}}, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    EXPECT_TRUE(Heads()[0].selected);
    EXPECT_FALSE(Heads()[1].selected) << "toggled off";
    // Tick 3000 at pitch 50 is empty. Without Ctrl, pressing there drops the old selection.
    ui::Click(roll, At(3000, 50).x, At(3000, 50).y);
    ui::RunUntilIdle();
    EXPECT_FALSE(Heads()[0].selected);
}

TEST_F(PianoRollTest, ABandDraggedPastTheRightEdgeScrollsALineAndStillHoldsWhereItBegan) {
    Note(0, 480, 60, 240);
    roll->SetSelectTool();
    RECT client;
    roll->GetClientRect(&client);
    const POINT from{At(400, 61).x, At(400, 61).y - Kh()};
    ui::Press(roll, from.x, from.y);
    // Five pixels outside the pane; the scroll comes at once with the move, before any time has
    // passed.
    ui::Move(roll, int(client.right) + 5, At(400, 59).y + Kh());
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetOrigin(), 480) << "a line right";
    EXPECT_EQ(ruler->GetOrigin(), 480) << "the ruler with it";
    // After the scroll tick 400 lies left of the pane. The band must therefore keep its beginning
    // in ticks; held in pixels it would now begin at tick 880, past the note.
    ui::Release(roll, int(client.right) - 1, At(400, 59).y + Kh());
    ui::RunUntilIdle();
    ASSERT_EQ(Heads().size(), 1U);
    EXPECT_TRUE(Heads()[0].selected) << "the band began at tick 400";
    // The button came up while the pane waited past the edge: no band is left on it.
    testsupport::TempHome dir;
    CBitmap left, repainted;
    // The picture as the drag left it is compared with a full repaint. Pixels of the band that
    // were not taken off would differ.
    ASSERT_TRUE(roll->SaveImage(dir.root() + "/left.png"));
    ASSERT_TRUE(left.LoadFile(dir.root() + "/left.png"));
    roll->Invalidate();
    roll->UpdateWindow();
    ASSERT_TRUE(roll->SaveImage(dir.root() + "/repainted.png"));
    ASSERT_TRUE(repainted.LoadFile(dir.root() + "/repainted.png"));
    EXPECT_EQ(testsupport::ComparePictures(left, repainted, {0, 0, 8, 0}).total, 0);
}

TEST_F(PianoRollTest, ABandIsDottedAndTheInsertionPointGoesToWhereItBegins) {
    roll->SetSelectTool();
    // The band's top edge runs inside the row of 66, between two beat lines.
    const int y1 = At(0, 66).y, y2 = At(0, 62).y, x1 = roll->TimeToX(2000), x2 = roll->TimeToX(2400);
    ASSERT_EQ(x2 - x1, 40);
    // Reads the 41 pixels of the band's top edge, one by one, so that each can be compared with
    // itself before, during and after the drag.
    auto edge = [&] {
        std::vector<COLORREF> row;
        for (int x = x1; x <= x2; ++x) row.push_back(Pixel(roll, x, y1));
        return row;
    };
    const std::vector<COLORREF> before = edge();
    ui::Press(roll, x1, y1);
    ui::Move(roll, x2, y2);
    ui::RunUntilIdle();
    const std::vector<COLORREF> band = edge();
    long inverted = 0;
    // Counts pixels that changed, whatever their colour, because grid lines under the edge may
    // give different values than the plain background.
    for (std::size_t i = 0; i < band.size(); ++i) inverted += band[i] != before[i];
    EXPECT_GT(inverted, 8) << "the band shows";
    EXPECT_LT(inverted, long(band.size()) - 8) << "dotted, not solid";
    ui::Release(roll, x2, y2);
    ui::RunUntilIdle();
    EXPECT_EQ(edge(), before) << "the band is taken off";
    // The band began at tick 2000: bar 2, 80 ticks in.
    EXPECT_EQ(score->doc->location.barIndex, 1);
    EXPECT_EQ(score->doc->location.time, 80.0);
    EXPECT_EQ(score->doc->location.trackIndex, 0) << "the shown track stays current";
}

TEST_F(PianoRollTest, CtrlPressedOrReleasedDuringAFrameDragSwapsTheCopyAndMoveCursors) {
    // The note starts out selected, since a press on a selected note is what leads to a frame
    // instead of a band.
    Note(0, 480, 60, 240, 0, true);
    roll->SetSelectTool();
    auto* tool = dynamic_cast<CPianoRollToolSelect*>(roll->GetTool());
    ASSERT_NE(tool, nullptr);
    const POINT a = At(500, 60);
    // Held with Ctrl until the frame shows by the timer: the copy cursor, the keys read then.
    ui::Press(roll, a.x, a.y, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    // State 1 is a press that waits, state 2 a frame that shows. The timer or a movement leads
    // from one to the other.
    ASSERT_EQ(tool->GetState(), 1);
    ASSERT_TRUE(ui::FireTimer(roll, CPianoRollToolSelect::kPendingTimer));
    EXPECT_EQ(tool->GetState(), 2);
    EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kCopyCursor);
    ui::Release(roll, a.x, a.y, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    ASSERT_TRUE(Heads()[0].selected);
    // Dragged without Ctrl: the move cursor, swapped as Ctrl goes down and up.
    ui::Press(roll, a.x, a.y);
    // A movement of 40 pixels brings up the frame without the timer having to run out.
    ui::Move(roll, a.x + 40, a.y);
    ui::RunUntilIdle();
    ASSERT_EQ(tool->GetState(), 2);
    EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kMoveCursor);
    // Throws away pointer settings made so far, so that the one counted below comes from the key.
    ui::TakeWarps();
    ui::KeyDown(roll, VK_CONTROL, ui::kCtrl);
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kCopyCursor);
    EXPECT_EQ(ui::TakeWarps().size(), 1U) << "the pointer is set again so the cursor shows";
    ui::KeyUp(roll, VK_CONTROL);
    ui::RunUntilIdle();
    EXPECT_EQ(fw::CurrentCursor(), CPianoRollToolSelect::kMoveCursor);
    ui::Release(roll, a.x + 40, a.y);
    ui::RunUntilIdle();
    // Idle, the key changes nothing.
    ui::KeyDown(roll, VK_CONTROL, ui::kCtrl);
    ui::KeyUp(roll, VK_CONTROL);
    ui::RunUntilIdle();
    // After the release no frame is left, and neither press nor release of Ctrl may bring its
    // cursors back.
    EXPECT_EQ(fw::CurrentCursor(), UINT(IDC_ARROW));
}

TEST_F(PianoRollTest, DrawDragsPastAnEdgeScrollTheWayTheNoteMovesAndHeldThereScrollOn) {
    Note(0, 480, 60, 480);
    const auto first = score->AllRuns();
    roll->SetDrawTool();
    RECT client;
    roll->GetClientRect(&client);
    // By its first third past the right edge, held there for two repeats.
    const POINT a = At(500, 60);
    ui::Press(roll, a.x, a.y);
    ui::Move(roll, int(client.right) + 5, a.y);
    for (int i = 0; i < 2; ++i) {
        // The test's clock is moved by hand, and the tick then lets the repeat run, so the count
        // of scrolls doesn't depend on how fast the machine is.
        ui::Call([] { fw::clocktest::Advance(150); });
        ui::Tick();
    }
    ui::Release(roll, int(client.right) + 5, a.y);
    ui::RunUntilIdle();
    // One line of 480 ticks when the pointer leaves and one for each of the two repeats make 1440.
    EXPECT_EQ(roll->GetOrigin(), 3 * 480) << "a line at once, one more at each repeat";
    EXPECT_EQ(ruler->GetOrigin(), roll->GetOrigin());
    ASSERT_EQ(Heads().size(), 1U);
    // The note was grabbed 20 ticks after its start, so it begins 20 ticks before the last pixel's
    // tick. XToTicks counts from the left edge, which is why the origin is added.
    EXPECT_EQ(Heads()[0].start, 3 * 480 + roll->XToTicks(client.right - 1) - 20) << "at the edge, as grabbed";
    EXPECT_EQ(Heads()[0].pitch, 60) << "a move in time leaves the pitch";
    EXPECT_EQ(roll->GetTopNote(), 72) << "nor do the rows scroll";
    score->doc->Undo();
    EXPECT_EQ(score->AllRuns(), first);
    // By its middle third above the top: the rows scroll a key, the note takes the top row.
    frame->Splitter().ScrollPanes(ruler, SB_LEFT, -1, 0, true);
    ui::RunUntilIdle();
    const POINT m = At(720, 60);
    ui::Press(roll, m.x, m.y);
    ui::Move(roll, m.x, -5);
    ui::Release(roll, m.x, -5);
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetOrigin(), 0) << "a pitch move does not scroll in time";
    // The pointer goes above the first row, so the rows move by one key and the new top, 73, is
    // the pitch the note gets.
    EXPECT_EQ(roll->GetTopNote(), 73);
    ASSERT_EQ(Heads().size(), 1U);
    EXPECT_EQ(Heads()[0].pitch, 73);
    EXPECT_EQ(Heads()[0].start, 480);
}

TEST_F(PianoRollTest, TheStripHeldBelowItsBottomScrollsOnAndSoundsTheKeysItReaches) {
    CPianoRollLabelView* strip = frame->GetLabelView();
    RECT client;
    strip->GetClientRect(&client);
    const int b = int(client.bottom);
    // The press is half a row above the lower edge with 72 on top; two scrolls later 70 is on top
    // and the key at the last pixel counts. If the strip were 800 high with rows of 20, these
    // would be 72 - 39 = 33 and 70 - 39 = 31.
    const int bottom = 72 - (b - Kh() / 2) / Kh(), reached = 70 - (b - 1) / Kh();
    ui::Press(strip, 5, b - Kh() / 2);
    ui::Move(strip, 5, int(client.bottom) + 5);
    ui::Call([] { fw::clocktest::Advance(150); });
    ui::Tick();
    ui::Release(strip, 5, int(client.bottom) + 5);
    ui::RunUntilIdle();
    EXPECT_EQ(roll->GetTopNote(), 70) << "a line at once, one more at the repeat";
    EXPECT_EQ(strip->GetTopNote(), 70);
    const std::vector<int> on = NotesOn();
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on.front(), bottom);
    // Keys sounded in between are not listed, so just the first, the reached and the last one are
    // checked.
    EXPECT_NE(std::find(on.begin(), on.end(), reached), on.end()) << "the key at the edge after two lines sounded";
    EXPECT_EQ(on.back(), -reached) << "and stops at the release";
    EXPECT_EQ(strip->GetSoundingKey(), -1);
}

TEST_F(PianoRollTest, TheLineToolDrawsThroughItsOwnDrawTool) {
    // The tool is chosen by the frame's command here, so the way from the command to the roll's
    // tool is covered too.
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(CPianoRollViewFrame::kLineTool, 0), 0);
    ASSERT_NE(dynamic_cast<CPianoRollToolLine*>(roll->GetTool()), nullptr);
    const POINT p = At(960, 64);
    ui::Click(roll, p.x, p.y);
    ui::RunUntilIdle();
    EXPECT_EQ(Heads(), (std::vector<Head>{{0, 960, 480, 64, true}}));
    // A note dragged by its middle third with the line tool changes pitch.
    const POINT m = At(960 + 240, 64);
    ui::Drag(roll, {m, At(960 + 240, 66)});
    ui::RunUntilIdle();
    EXPECT_EQ(Heads(), (std::vector<Head>{{0, 960, 480, 66, true}}));
    // Drawing and changing the pitch are two separate steps.
    EXPECT_EQ(score->doc->GetUndoPosition(), 2);
}

TEST_F(PianoRollTest, APressOnASelectedNoteShowsTheFrameAfter100MsAndADropMovesEverySelectedHeadInOneStep) {
    Note(0, 480, 60, 240, 0, true);
    Note(0, 960, 62, 240, 0, true);
    Note(0, 1440, 70, 240);
    const auto first = score->AllRuns();
    roll->SetSelectTool();
    auto* tool = dynamic_cast<CPianoRollToolSelect*>(roll->GetTool());
    ASSERT_NE(tool, nullptr);
    const POINT a = At(500, 60);
    ui::Press(roll, a.x, a.y);
    ui::RunUntilIdle();
    EXPECT_EQ(tool->GetState(), 1);
    // The test reads the interval and fires the timer itself, so it never waits for the 100 ms.
    EXPECT_EQ(ui::TimerInterval(roll, CPianoRollToolSelect::kPendingTimer), 100U);
    ASSERT_TRUE(ui::FireTimer(roll, CPianoRollToolSelect::kPendingTimer));
    ui::RunUntilIdle();
    EXPECT_EQ(tool->GetState(), 2) << "the frame shows";
    EXPECT_EQ(ui::TimerInterval(roll, CPianoRollToolSelect::kPendingTimer), 0U) << "and its timer stops";
    // Released where it was pressed: the frame has shown, but a drop at distance zero must not
    // leave an undo step.
    ui::Release(roll, a.x, a.y);
    ui::RunUntilIdle();
    EXPECT_EQ(score->AllRuns(), first) << "no movement, no change";
    EXPECT_EQ(score->doc->GetUndoPosition(), 0);
    // Dragged 480 ticks right and two keys up.
    const POINT b = At(980, 62);
    ui::Drag(roll, {a, POINT{a.x + 40, a.y}, POINT{b.x, b.y}});
    ui::RunUntilIdle();
    const std::vector<Head> heads = Heads();
    ASSERT_EQ(heads.size(), 3U);
    // Both selected heads take the same shift of 480 ticks and two keys: 480 at 60 becomes 960 at
    // 62, and 960 at 62 becomes 1440 at 64.
    EXPECT_EQ(heads[0], (Head{0, 960, 240, 62, true}));
    EXPECT_EQ(heads[2], (Head{0, 1440, 240, 70, false}));
    // Two heads now start at 1440, so the moved one is found by its pitch.
    const auto moved = std::find_if(heads.begin(), heads.end(), [](const Head& h) { return h.pitch == 64; });
    ASSERT_NE(moved, heads.end());
    EXPECT_EQ(moved->start, 1440);
    EXPECT_EQ(score->doc->GetUndoPosition(), 1);
    score->doc->Undo();
    EXPECT_EQ(score->AllRuns(), first);
}

TEST_F(PianoRollTest, EraseSweptOverThreeNotesDeletesAllThreeEachItsOwnStep) {
    Note(0, 0, 60, 240);
    Note(0, 480, 60, 240);
    Note(0, 960, 60, 240);
    Note(0, 960, 65, 240);
    const auto first = score->AllRuns();
    roll->SetEraseTool();
    std::vector<POINT> sweep;
    // From tick 10 to 1060 in steps of 50, so each note of 240 ticks is touched several times and
    // the gaps between them as well. Points on a note already erased must do nothing more.
    for (long t = 10; t <= 1100; t += 50) sweep.push_back(At(t, 60));
    ui::Drag(roll, sweep);
    ui::RunUntilIdle();
    ASSERT_EQ(Heads().size(), 1U);
    EXPECT_EQ(Heads()[0].pitch, 65);
    // One step for each note, in the order of the sweep, though the button went down once.
    EXPECT_EQ(score->doc->GetUndoPosition(), 3);
    for (int i = 0; i < 3; ++i) score->doc->Undo();
    EXPECT_EQ(score->AllRuns(), first);
}

TEST_F(PianoRollTest, ScrubSoundsAndSilencesTheNotesItsLineCrosses) {
    Note(0, 480, 60, 480);
    Note(0, 500, 64, 240);
    Note(0, 1440, 67, 480);
    roll->SetScrubTool();
    ui::Drag(roll, {At(400, 66), At(600, 66), At(800, 66), At(1500, 66)});
    ui::RunUntilIdle();
    // The row of 66 holds no note: the time alone decides. On the way to 600 the line passes the
    // starts at 480 and 500, at 800 it has left 64 (end 740), at 1500 it has left 60 (end 960) and
    // entered 67, which the release silences.
    EXPECT_EQ(NotesOn(), (std::vector<int>{60, 64, -64, -60, 67, -67}));
}

// --- the keyboard strip -----------------------------------------------------------------------

TEST_F(PianoRollTest, AStripDragSoundsEachKeyAndSelectsTheRangeShiftKeepingCtrlToggling) {
    Note(0, 0, 57, 240);
    Note(0, 480, 59, 240);
    Note(0, 960, 60, 240);
    Note(0, 1440, 62, 240, 0, true);
    CPianoRollLabelView* strip = frame->GetLabelView();
    const int kh = Kh();
    auto y = [&](int pitch) { return kh * (72 - pitch) + kh / 2; };
    ui::Drag(strip, {POINT{5, y(60)}, POINT{5, y(59)}, POINT{5, y(58)}, POINT{5, y(57)}});
    ui::RunUntilIdle();
    // Each key is ended before the next one sounds, so a drag never leaves two sounding.
    EXPECT_EQ(NotesOn(), (std::vector<int>{60, -60, 59, -59, 58, -58, 57, -57}));
    std::vector<Head> heads = Heads();
    ASSERT_EQ(heads.size(), 4U);
    // The range from 60 down to 57 selects by pitch over the track, whatever the time of the
    // notes.
    EXPECT_TRUE(heads[0].selected && heads[1].selected && heads[2].selected);
    EXPECT_FALSE(heads[3].selected) << "the old selection went";
    EXPECT_EQ(strip->GetSoundingKey(), -1);
    // Shift keeps it and adds 62; Ctrl toggles 59-60 off.
    ui::Drag(strip, {POINT{5, y(62)}, POINT{5, y(62)}}, ui::kLeft, ui::kShift);
    ui::RunUntilIdle();
    ui::Drag(strip, {POINT{5, y(59)}, POINT{5, y(60)}}, ui::kLeft, ui::kCtrl);
    ui::RunUntilIdle();
    // Heads come in the order of time, so the indices 0 to 3 are the pitches 57, 59, 60 and 62.
    heads = Heads();
    EXPECT_TRUE(heads[0].selected);
    EXPECT_FALSE(heads[1].selected);
    EXPECT_FALSE(heads[2].selected);
    EXPECT_TRUE(heads[3].selected);
}

TEST_F(PianoRollTest, TheStripDrawsBlackKeysBelowDivisor7AndOnlyTheCLinesFrom7) {
    CPianoRollLabelView* strip = frame->GetLabelView();
    RECT client;
    strip->GetClientRect(&client);
    // Two thirds of the width; half of that lies well inside a black key and is still white on a
    // white one.
    const int black = int(client.right) * 2 / 3;
    auto keyPixel = [&](int pitch) {
        // The strip's own top note is asked each time, as the zoom below may change it.
        return Pixel(strip, black / 2, Kh() * (strip->GetTopNote() - pitch) + Kh() / 2);
    };
    EXPECT_EQ(keyPixel(61), RGB(0, 0, 0)) << "C sharp";
    EXPECT_NE(keyPixel(62), RGB(0, 0, 0)) << "D";
    frame->SetVerticalZoom(7);
    ui::RunUntilIdle();
    EXPECT_NE(keyPixel(61), RGB(0, 0, 0)) << "no black keys";
    // The line under C stays.
    ASSERT_GE(strip->GetTopNote(), 61);
    // The last pixel row of key 60: with 72 on top its row is the thirteenth, so the line lies at
    // 13 row heights less one.
    const int cLine = Kh() * (strip->GetTopNote() - 60 + 1) - 1;
    EXPECT_EQ(Pixel(strip, int(client.right) - 2, cLine), RGB(0, 0, 0));
}

TEST_F(PianoRollTest, TheStripScrollsWithTheRollAndItsBarHasTheKeysRange) {
    CPianoRollLabelView* strip = frame->GetLabelView();
    CScrollBar* bar = roll->GetScrollBarCtrl(SB_VERT);
    ASSERT_NE(bar, nullptr);
    const int v = roll->VisibleRows();
    frame->Splitter().ScrollPanes(strip, -1, SB_PAGEUP, 0, true);
    ui::RunUntilIdle();
    // A page is as many keys as there are rows, and it stops at 127, the highest MIDI key.
    EXPECT_EQ(roll->GetTopNote(), std::min(127, 72 + v));
    EXPECT_EQ(strip->GetTopNote(), roll->GetTopNote());
    frame->Splitter().ScrollPanes(strip, -1, SB_TOP, 0, true);
    frame->Splitter().ScrollPanes(strip, -1, SB_PAGEUP, 0, true);
    EXPECT_EQ(roll->GetTopNote(), 127) << "page up near the top";
    frame->Splitter().ScrollPanes(strip, -1, SB_BOTTOM, 0, true);
    frame->Splitter().ScrollPanes(strip, -1, SB_PAGEDOWN, 0, true);
    // The top note goes no lower than the number of rows, which keeps the lowest page full.
    EXPECT_EQ(roll->GetTopNote(), v) << "page down near the bottom: the lowest page";
    EXPECT_EQ(strip->GetTopNote(), v);
    int low = 0, high = 0;
    bar->GetScrollRange(&low, &high);
    EXPECT_EQ(low, std::min(v, 127));
    EXPECT_EQ(high, 127);
    // The bar runs downwards while pitches run upwards, so the position is the top note mirrored
    // in the range. At the lowest page it is the upper end: with 40 rows, 127 - 40 + 40 = 127.
    EXPECT_EQ(bar->GetScrollPos(), 127 - v + std::min(v, 127));
}

TEST_F(PianoRollTest, OnAPercussionTrackWhoseKeyListNamesKeysTheStripShowsTheNames) {
    CPianoRollLabelView* strip = frame->GetLabelView();
    RECT client;
    strip->GetClientRect(&client);
    const int black = int(client.right) * 2 / 3;
    auto row = [&](int pitch) { return Kh() * (strip->GetTopNote() - pitch) + Kh() / 2; };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The track's port is place 0 of the output list; its first voice plays on channel 9.
    CTrack* track = score->score->GetTrack(0);
    // NamesKeys goes from the track over its port and channel to the definitions, so this has to
    // exist before the first case.
    const DrumPort drums(track, "Drum port");
    track->SetStaffKind(1);
    roll->RefreshTrack();
    struct Case {
        const char* ins;  // the definitions read (empty: the default lists only)
        bool names;
    } cases[] = {
        {"", false},  // a percussion staff, but the default key list names nothing of its own
        {".Note Names\n[Kit]\n61=Side Stick\n.Instrument Definitions\n[Drums]\nKey[*,*]=Kit\n", true},
    };
    for (const Case& c : cases) {
        // Made anew for each case and gone at its end, so the names of one case can't reach into
        // another.
        testsupport::Definitions defs(c.ins, c.names ? "9=Drums\n" : "");
        strip->Invalidate();
        strip->UpdateWindow();
        EXPECT_EQ(CPianoRollLabelView::NamesKeys(track), c.names);
        if (!c.names) {
            EXPECT_EQ(Pixel(strip, black / 2, row(61)), RGB(0, 0, 0)) << "a keyboard: C sharp is black";
            continue;
        }
        EXPECT_EQ(Pixel(strip, int(client.right) - 2, row(61)), face) << "no keys, the button face";
        // The row of 61 carries its name from the left edge.
        int inked = 0;
        // Every pixel of the row in the left two thirds that is not the button face counts as part
        // of the name. The text itself is not read, so the font may differ.
        for (int x = 0; x < black; ++x)
            for (int y = row(61) - Kh() / 2; y < row(61) + Kh() / 2; ++y) inked += Pixel(strip, x, y) != face;
        EXPECT_GT(inked, 0);
    }
    track->SetStaffKind(0);
    // NamesKeys asks the track directly, so no refresh of the roll is needed in between.
    EXPECT_FALSE(CPianoRollLabelView::NamesKeys(track)) << "only a percussion staff";
}
