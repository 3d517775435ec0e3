// MIDI files as people have them, opened through the document: damaged and tricky files (the
// fixtures of tests/data/midi/hostile, each with the outcome it must have) and one small file of
// our own for each thing the import must get right: times that never wrap, a score as long as
// its music, tempi and meters as written, voices without stray rests, notes that are never
// switched off, refusals that say why, and a first save that later saves give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "MidiImportSupport.h"
#include "edit/Commands.h"
#include "framework/CodePage.h"
#include "midi/MidiExport.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "midi/MidiFile.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/Meter.h"
#include "model/Select.h"
#include "model/System.h"
#include "model/Tempo.h"
#include "model/Text.h"
#include "model/TieType.h"
#include "platform/DebugLog.h"
#include "platform/PlatformGlobals.h"
#include "support/RunTool.h"
#include "support/TestData.h"

namespace {

using namespace midiimporttest;

std::string Fixture(const std::string& name) { return testsupport::TestDataPath("midi/hostile/" + name); }

// The tempo marks of a bar's own items: (time, tempo).
std::vector<std::pair<int, int>> TempoMarks(CScore& s, int bar) {
    std::vector<std::pair<int, int>> out;
    CItemArray* items = s.GetBar(bar)->GetItemArray();
    for (int i = 0; items && i < items->GetCount(); ++i) {
        auto* item = static_cast<CBarItem*>(items->GetAt(i));
        if (!item->IsRemoved() && item->TypeCode() == CTempo::kTypeCode)
            out.push_back({item->TimeField(), static_cast<CTempo*>(item)->GetValue()});
    }
    return out;
}

// A track chunk of the bytes as they stand.
Bytes RawTrack(const Bytes& body) {
    Bytes chunk = {'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(body.size())};
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

Ev Tempo(int tick, int microseconds) {
    return {tick, {0xFF, 0x51, 0x03, std::uint8_t(microseconds >> 16), std::uint8_t(microseconds >> 8), std::uint8_t(microseconds)}};
}
Ev TimeSignature(int tick, int numerator, int power, int click) {
    return {tick, {0xFF, 0x58, 0x04, std::uint8_t(numerator), std::uint8_t(power), std::uint8_t(click), 8}};
}

// A format 1 file of a melody track (a whole-note C5 on channel 3, program 73, over two bars)
// and an accompaniment track on two channels, played a tick late as hands do: a bass A2 (key 45,
// channel 1, program 42) on beats 1 and 3 of both bars, and on channel 2 (program 48) the triad
// A3 C4 E4 (57 60 64) on beats 2 and 4, but on beat 2 of the second bar E4 held for a half note
// over A3 for a quarter. Every note lasts a tick less than its value. Without the bass's program
// the file sets only the chords' (channel 2 first, the channel with the most notes).
Bytes Accompaniment(bool bassProgram = true) {
    std::vector<Ev> melody = {{0, {0xC2, 73}}};
    Note(melody, 0, 3840, 72, 2);
    std::vector<Ev> parts = {{0, {0xC1, 48}}};
    if (bassProgram) parts.push_back({0, {0xC0, 42}});
    for (int bar : {0, 1}) {
        Note(parts, bar * 1920 + 1, 239, 45, 0);
        Note(parts, bar * 1920 + 961, 239, 45, 0);
    }
    for (int key : {57, 60, 64}) {
        Note(parts, 481, 239, key, 1);
        Note(parts, 1441, 239, key, 1);
        Note(parts, 1920 + 1441, 239, key, 1);
    }
    Note(parts, 1920 + 481, 959, 64, 1);
    Note(parts, 1920 + 481, 479, 57, 1);
    return Smf(1, {Track({}), Track(melody), Track(parts)});
}

// The accompaniment's note-ons as the file holds them: (channel, key, tick), in that order.
std::vector<std::array<int, 3>> AccompanimentOnsets() {
    std::vector<std::array<int, 3>> out = {{0, 45, 1}, {0, 45, 961}, {0, 45, 1921}, {0, 45, 2881}};
    for (int key : {57, 60, 64}) {
        out.push_back({1, key, 481});
        out.push_back({1, key, 1441});
        out.push_back({1, key, 3361});
    }
    out.push_back({1, 57, 2401});
    out.push_back({1, 64, 2401});
    std::sort(out.begin(), out.end());
    return out;
}

bool HasChinese(const std::string& utf8) {
    for (unsigned char c : utf8)
        if (c >= 0x80) return true;
    return false;
}

}  // namespace

// Each fixture opens with the length its music has, or is refused with the reason the reader
// found.
TEST(MidiImportFiles, TheHostileFixturesOpenAsLongAsTheirMusicOrAreRefusedWithAReason) {
    struct Case {
        const char* file;
        int bars;            // 0: refused
        const char* reason;  // the English reason of a refusal
    } cases[] = {
        {"tick-overflow.mid", 0, "the times run past the longest score in track 1"},
        {"tick-overflow-carry.mid", 0, "the times run past the longest score in track 1"},
        {"tick-wrap-notes.mid", 0, "the times run past the longest score in track 1"},
        // One note, then a note-off of another key 31,990 bars later.
        {"far-note-off.mid", 1, nullptr},
        // A C major scale over two bars, then stray note-offs some 4,000 bars later.
        {"small-file-many-bars.mid", 2, nullptr},
        // Track 1 holds a timing clock (FA, a status with no data) and then a delta of five
        // bytes (FA AC F7 81 B4) at byte 181: damaged, refused.
        {"small-file-32000-bars.mid", 0, "a variable-length number longer than four bytes in track 1 at byte 181"},
        {"tempo-change-at-bar-start.mid", 4, nullptr},
        {"no-tempo-event.mid", 4, nullptr},
        {"tempo-change-mid-bar-and-marker.mid", 3, nullptr},
    };
    for (const Case& c : cases) {
        Env env;
        CZelDoc doc;
        const bool opened = doc.OnOpenDocument(Fixture(c.file).c_str());
        if (!c.bars) {
            EXPECT_FALSE(opened) << c.file;
            EXPECT_EQ(doc.lastReadCode, 101) << c.file;
            EXPECT_NE(doc.lastReadDetail.find(c.reason), std::string::npos) << c.file << ": " << doc.lastReadDetail;
            // The message names the file, then the reason in the program's words.
            const std::string shown = fw::ToUtf8(doc.lastReadMessage);
            const bool tooLong = std::string(c.reason).find("longest score") != std::string::npos;
            const std::size_t name = shown.find(c.file),
                              reason = shown.find(tooLong ? "时间超出了乐谱所能容纳的长度" : "可变长度数值超过四个字节");
            EXPECT_NE(name, std::string::npos) << shown;
            EXPECT_NE(reason, std::string::npos) << shown;
            EXPECT_LT(name, reason) << shown;
            continue;
        }
        ASSERT_TRUE(opened) << c.file << ": " << doc.lastReadCode << " " << doc.lastReadDetail;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), c.bars) << c.file;
    }
}

// A played-in bar (grid 120): a chord 55/61 at 802 whose longer head sounds to 1048, then 66 at
// 1122 for 133 ticks, 71 at 1605 held over the bar line. The chord sounds into beat 3, so beat
// 3 is no triplet window: the bar adds up to its meter, no onset moves by a grid step or more,
// and the export strikes each note once.
TEST(MidiImportFiles, APlayedInBarAddsUpToItsMeter) {
    Env env;
    struct Played {
        int tick, length, key;
    } played[] = {{232, 173, 73}, {567, 500, 66}, {802, 246, 55}, {802, 145, 61}, {1122, 133, 66}, {1605, 657, 71}, {2400, 480, 72}};
    std::vector<Ev> e;
    for (const Played& p : played) Note(e, p.tick, p.length, p.key);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("played.mid", Smf(1, {Track({}), Track(e)})).c_str())) << doc.lastReadDetail;
    CScore& s = *doc.GetScore();
    for (int b = 0; b < s.GetBarCount(); ++b) EXPECT_LE(s.GetBar(b)->MeasureContents(), s.GetBar(b)->GetMeterLength()) << b;
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
    CMidiFile f;
    f.Attach(bytes);
    SmfHeader h;
    ASSERT_EQ(f.ReadHeader(&h), 0);
    std::vector<std::pair<int, int>> onsets;  // (key, tick)
    SmfEvent ev;
    ASSERT_TRUE(f.SeekTrack(1, &ev));
    while (f.ReadEvent(&ev))
        if ((ev.status & 0xF0) == 0x90 && CMidiFile::Data2(ev) > 0) onsets.push_back({CMidiFile::Data1(ev), ev.tick});
    ASSERT_EQ(onsets.size(), std::size(played));
    std::sort(onsets.begin(), onsets.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    for (std::size_t k = 0; k < onsets.size(); ++k) {
        EXPECT_EQ(onsets[k].first, played[k].key) << k;
        EXPECT_LT(std::abs(onsets[k].second - played[k].tick), 120) << k << ": " << onsets[k].second;
    }
}

// A triplet's last note held past its slot while the next beat is a triplet of two rests and a
// note (grid 120, 4/4): 62 at 0 for 150 and 49 at 320 for 530 make beat 1 a triplet of 62, a
// rest and 49; 61 alone on the third slot of beat 2 (800 for 150) makes beat 2 a triplet of two
// rests and 61; 67 at 960 and 69 at 1440 are quarters. The rest at 480 leaves 49 no room to be
// held on, so the bar is six triplet eighths (160 each) and two quarters, 1920 ticks, and the
// export strikes every note once at the file's tick.
TEST(MidiImportFiles, ATripletNoteHeldIntoATupletsRestLeavesItsBarWhole) {
    Env env;
    struct Played {
        int tick, length, key;
    } played[] = {{0, 150, 62}, {320, 530, 49}, {800, 150, 61}, {960, 480, 67}, {1440, 480, 69}};
    std::vector<Ev> e;
    for (const Played& p : played) Note(e, p.tick, p.length, p.key);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("held.mid", Smf(1, {Track({}), Track(e)})).c_str())) << doc.lastReadDetail;
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetBarCount(), 1);
    int ends[8];
    s.GetBar(0)->MeasureVoiceEnds(0, ends);
    EXPECT_EQ(ends[0], 1920);
    // The written notes and rests: (time, type, pitch of the first head or 0).
    std::vector<std::array<int, 3>> written;
    for (CBarItem* i = s.GetTrkBar(0, 0)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
        if (!i->IsRemoved() && (i->TypeCode() == 144 || i->TypeCode() == 128))
            written.push_back({i->TimeField(), i->TypeCode(), i->TypeCode() == 144 ? static_cast<CRawNote*>(i)->Head(0)->Pitch() : 0});
    EXPECT_EQ(written, (std::vector<std::array<int, 3>>{
                           {0, 144, 62}, {160, 128, 0}, {320, 144, 49}, {480, 128, 0}, {640, 128, 0}, {800, 144, 61}, {960, 144, 67}, {1440, 144, 69}}));
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
    CMidiFile f;
    f.Attach(bytes);
    SmfHeader h;
    ASSERT_EQ(f.ReadHeader(&h), 0);
    std::vector<std::pair<int, int>> onsets;  // (tick, key)
    SmfEvent ev;
    ASSERT_TRUE(f.SeekTrack(1, &ev));
    while (f.ReadEvent(&ev))
        if ((ev.status & 0xF0) == 0x90 && CMidiFile::Data2(ev) > 0) onsets.push_back({ev.tick, CMidiFile::Data1(ev)});
    EXPECT_EQ(onsets, (std::vector<std::pair<int, int>>{{0, 62}, {320, 49}, {800, 61}, {960, 67}, {1440, 69}}));
}

// A note held over bar lines is struck once and sounds to its end; every piece after its first
// carries the tie that arrives at it.
//  - Held: in 4/4, E4 from 0 for 240, C4 from 240 held five bars (9,600 ticks, to 9,840), D4 at
//    9,840 for a quarter. C4 is written in six tied pieces (bars 0-5) and must end at 9,840, not
//    a bar or two early.
//  - Chord in two voices: in 7/8 (1,680-tick bars) a track on channels 0 and 5 is written in
//    several voices. Its G3 (55) and D#3 (51) start at 9,360 (bar 5, fifth eighth) and sound to
//    11,040 and 11,143 (bar 6 + 960 and + 1,063); A#3 (58) starts at 9,604 (bar 5 + 1,204, the
//    grid point 1,200) and sounds to 10,920 (bar 6 + 840); a one-note track on channel 6 and a
//    C#4 (61) on channel 2 from 10,040 to 13,520 stand beside it, and a high F#6 (90) on channel
//    5 at 18,360 in bar 10. The three held notes take three voices; bar 6 begins with each one's
//    continuation at time 0 in its own voice, each the end of a tie from bar 5 (C#4 starts
//    there, 40 ticks early, and is no tie's end).
// The export strikes every file note once, at the file's tick and key (within the quantise grid
// of 120), and lets each held note go where the file does (within the grid).
TEST(MidiImportFiles, ANoteHeldOverBarLinesIsStruckOnceAndSoundsToItsEnd) {
    struct Sound {
        int tick, length, key;
    };
    struct Case {
        const char* name;
        std::vector<Bytes> tracks;
        std::vector<Sound> sounds;      // every note of the file
        int tiedBar;                    // a bar whose notes at time 0 continue ties (-1 none)
        std::vector<int> tiedPitches;   // the pitches continued there
    };
    std::vector<Ev> held;
    Note(held, 0, 240, 64);
    Note(held, 240, 9600, 60);
    Note(held, 9840, 480, 62);
    std::vector<Ev> beside, chord, high, low;
    Note(beside, 10040, 3480, 61, 2);
    Note(chord, 9360, 1680, 55, 0);
    Note(chord, 9360, 1783, 51, 0);
    Note(chord, 9604, 1316, 58, 0);
    Note(chord, 18360, 480, 90, 5);
    Note(low, 0, 480, 40, 6);
    const Case cases[] = {
        {"held", {Track({}), Track(held)}, {{0, 240, 64}, {240, 9600, 60}, {9840, 480, 62}}, 1, {60}},
        {"chord in two voices",
         {Track({TimeSignature(0, 7, 3, 24)}), Track(beside), Track(chord), Track(low)},
         {{0, 480, 40}, {9360, 1680, 55}, {9360, 1783, 51}, {9604, 1316, 58}, {10040, 3480, 61}, {18360, 480, 90}},
         6,
         {51, 55, 58}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("tied.mid", Smf(1, c.tracks)).c_str())) << doc.lastReadDetail;
        CScore& s = *doc.GetScore();
        // The continued notes at the tied bar's start: each head the end of a tie.
        std::vector<int> continued;
        for (int t = 0; t < s.GetTrackCount(); ++t) {
            for (CBarItem* i : ItemsOf(s, t, c.tiedBar, 144)) {
                if (i->TimeField() != 0) continue;
                auto* n = static_cast<CRawNote*>(i);
                for (int k = 0; k < n->HeadCountField(); ++k) {
                    const int pitch = n->Head(k)->Pitch();
                    if (std::find(c.tiedPitches.begin(), c.tiedPitches.end(), pitch) == c.tiedPitches.end()) continue;
                    EXPECT_TRUE(n->Head(k)->HasTieEnd()) << "pitch " << pitch;
                    continued.push_back(pitch);
                }
            }
        }
        std::sort(continued.begin(), continued.end());
        EXPECT_EQ(continued, c.tiedPitches);

        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
        CMidiFile f;
        f.Attach(bytes);
        SmfHeader h;
        ASSERT_EQ(f.ReadHeader(&h), 0);
        // (key, on tick, off tick) of every exported note, in every track.
        std::vector<std::array<int, 3>> exported;
        for (int t = 0; t < h.trackCount; ++t) {
            SmfEvent ev;
            if (!f.SeekTrack(t, &ev)) continue;
            std::vector<std::pair<int, int>> open;  // (key, exported index)
            while (f.ReadEvent(&ev)) {
                const int kind = ev.status & 0xF0;
                const int key = CMidiFile::Data1(ev);
                if (kind == 0x90 && CMidiFile::Data2(ev) > 0) {
                    open.push_back({key, int(exported.size())});
                    exported.push_back({key, int(ev.tick), -1});
                } else if (kind == 0x80 || kind == 0x90) {
                    auto it = std::find_if(open.begin(), open.end(), [&](auto o) { return o.first == key; });
                    if (it == open.end()) continue;
                    exported[std::size_t(it->second)][2] = int(ev.tick);
                    open.erase(it);
                }
            }
        }
        ASSERT_EQ(exported.size(), c.sounds.size());
        std::sort(exported.begin(), exported.end(), [](auto a, auto b) { return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0]; });
        std::vector<Sound> sounds = c.sounds;
        std::sort(sounds.begin(), sounds.end(), [](auto a, auto b) { return a.tick != b.tick ? a.tick < b.tick : a.key < b.key; });
        for (std::size_t k = 0; k < sounds.size(); ++k) {
            EXPECT_EQ(exported[k][0], sounds[k].key) << k;
            EXPECT_LT(std::abs(exported[k][1] - sounds[k].tick), 120) << "key " << sounds[k].key << " struck at " << exported[k][1];
            EXPECT_LT(std::abs(exported[k][2] - (sounds[k].tick + sounds[k].length)), 120)
                << "key " << sounds[k].key << " let go at " << exported[k][2];
        }
    }
}

// Every import holds each bar's voices to its meter and says where they run past it. Here the
// transcription is followed by bar 1 (the second) shrinking to 3/4 under its four quarters: one
// bar of track 1 holds 1920 ticks in a 1440-tick meter, and the message says so, naming track 1
// and bar 2; the file as written says nothing.
TEST(MidiImportFiles, EveryImportSaysWhereABarHoldsMoreThanItsMeter) {
    Env env;
    std::vector<Ev> e;
    for (int k = 0; k < 8; ++k) Note(e, k * 480, 480, 60 + k);
    const std::string path = env.Write("meter.mid", Smf(1, {Track({}), Track(e)}));
    {
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.lastReadDetail;
        EXPECT_TRUE(env.boxes.shown().empty());
    }
    const auto transcribe = g_midiImport.transcribe;
    g_midiImport.transcribe = [&](CScore& score, int track, int lastBar, int voice, int grid, bool voices) {
        const int code = transcribe(score, track, lastBar, voice, grid, voices);
        Meter* meter = score.GetBar(1)->GetMeter();
        meter->SetNumerator(3);
        meter->Update();
        return code;
    };
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path.c_str())) << doc.lastReadDetail;
    ASSERT_EQ(env.boxes.shown().size(), 1u);
    const std::string shown = fw::ToUtf8(env.boxes.shown()[0].text);
    EXPECT_NE(shown.find("有 1 处小节中的音符和休止符超出了拍号，第一处在第 1 音轨第 2 小节。"), std::string::npos) << shown;
}

// Valid files the reader used to get wrong open whole.
TEST(MidiImportFiles, TheValidFixturesOpenWithEveryNoteAndTempo) {
    {
        // The scale's eight quarters over two bars; nothing to tell.
        Env env;
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("timing-clock-in-scale.mid").c_str())) << doc.lastReadDetail;
        const int keys[8] = {60, 62, 64, 65, 67, 69, 71, 72};
        const auto notes = NotesOf(*doc.GetScore(), 0);
        ASSERT_EQ(notes.size(), 8u);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(notes[std::size_t(k)], (Placed{k / 4, k % 4 * 480, keys[k], 480, 100})) << k;
        EXPECT_TRUE(env.boxes.shown().empty());
    }
    {
        Env env;
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("chunks-and-counts.mid").c_str())) << doc.lastReadDetail;
        CScore& s = *doc.GetScore();
        std::vector<Placed> notes;
        for (int t = 0; t < s.GetTrackCount(); ++t)
            for (const Placed& n : NotesOf(s, t)) notes.push_back(n);
        std::sort(notes.begin(), notes.end(), [](const Placed& a, const Placed& b) { return a.time < b.time; });
        EXPECT_EQ(notes, (std::vector<Placed>{{0, 0, 60, 480, 100}, {0, 480, 67, 480, 100}}));
        ASSERT_EQ(env.boxes.shown().size(), 1u);
        const std::string shown = fw::ToUtf8(env.boxes.shown()[0].text);
        for (const char* line : {"跳过了 1 个不是音轨的数据块（“XFIH”）。", "文件头声明 3 个音轨，文件中有 2 个音轨；已读取文件中的全部音轨。",
                                 "格式 0 的文件中有 2 个音轨块，已按格式 1 读取。"})
            EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
    }
    {
        Env env;
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("tempo-in-second-track.mid").c_str())) << doc.lastReadDetail;
        CScore& s = *doc.GetScore();
        ASSERT_EQ(s.GetBarCount(), 3);
        EXPECT_EQ(s.GetBar(0)->GetTempo(), 10000);
        EXPECT_EQ(s.GetBar(1)->GetTempo(), 10000);
        EXPECT_EQ(TempoMarks(s, 2), (std::vector<std::pair<int, int>>{{0, 6000}}));
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
        EXPECT_EQ(TempoEvents(bytes), (std::vector<std::pair<int, int>>{{0, 600000}, {3840, 1000000}}));
    }
}

TEST(MidiImportFiles, TheTempoFixturesKeepTheirTempiMarksAndMarker) {
    Env env;
    {
        // 120 at the start, 60 from bar 2: a tempo mark there, which playback and export follow.
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("tempo-change-at-bar-start.mid").c_str()));
        CScore& s = *doc.GetScore();
        EXPECT_EQ(s.GetBar(0)->GetTempo(), 12000);
        EXPECT_EQ(TempoMarks(s, 2), (std::vector<std::pair<int, int>>{{0, 6000}}));
        EXPECT_EQ(s.GetBar(2)->GetTempo(), 6000);
        EXPECT_EQ(s.GetBar(3)->GetTempo(), 6000);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
        EXPECT_EQ(TempoEvents(bytes), (std::vector<std::pair<int, int>>{{0, 500000}, {3840, 1000000}}));
    }
    {
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("no-tempo-event.mid").c_str()));
        for (int b = 0; b < doc.GetScore()->GetBarCount(); ++b) EXPECT_EQ(doc.GetScore()->GetBar(b)->GetTempo(), 12000) << b;
    }
    {
        // A change at beat 3 of bar 1 stands in beat 3's column; the marker is one text.
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Fixture("tempo-change-mid-bar-and-marker.mid").c_str()));
        CScore& s = *doc.GetScore();
        EXPECT_TRUE(TempoMarks(s, 0).empty());
        ASSERT_EQ(TempoMarks(s, 1), (std::vector<std::pair<int, int>>{{960, 6000}}));
        int markPosition = -1, notePosition = -1;
        CItemArray* items = s.GetBar(1)->GetItemArray();
        for (int i = 0; i < items->GetCount(); ++i) {
            auto* item = static_cast<CBarItem*>(items->GetAt(i));
            if (item->TypeCode() == CTempo::kTypeCode) markPosition = item->PositionField();
        }
        for (CBarItem* i = s.GetTrkBar(0, 1)->GetItems(); i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved() && i->TypeCode() == 144 && i->TimeField() == 960) notePosition = i->PositionField();
        ASSERT_GE(notePosition, 0);
        EXPECT_EQ(markPosition, notePosition);
        int texts = 0;
        for (int b = 0; b < s.GetBarCount(); ++b) texts += int(ItemsOf(s, 0, b, CText::kTypeCode).size());
        EXPECT_EQ(texts, 1);
    }
}

// A stray note-off, an end of track, a controller or a text past the last note adds no empty
// bars; an event at most a few bars after the last note keeps its bars.
TEST(MidiImportFiles, TheScoreIsAsLongAsItsMusic) {
    struct Case {
        const char* what;
        std::vector<Ev> events;
        int bars;
    } cases[] = {
        {"a stray note-off 100 bars on", {{100 * 1920, {0x80, 61, 0}}}, 1},
        {"a controller 200 bars on", {{200 * 1920, {0xB0, 1, 64}}}, 1},
        {"a text 50 bars on", {Meta(50 * 1920, 1, "fine")}, 1},
        {"an empty text and the end of track 9 bars on", {Meta(9 * 1920, 1, "")}, 1},
        {"a controller in the bar after", {{1920 + 240, {0xB0, 1, 64}}}, 2},
        {"a text three bars after", {Meta(3 * 1920, 1, "coda")}, 4},
        {"nothing after", {}, 1},
    };
    for (const Case& c : cases) {
        Env env;
        std::vector<Ev> e = c.events;
        Note(e, 0, 1920, 60);  // a whole note ending on the bar line
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("long.mid", Smf(1, {Track({}), Track(e)})).c_str())) << c.what;
        EXPECT_EQ(doc.GetScore()->GetBarCount(), c.bars) << c.what;
        EXPECT_EQ(NotesOf(*doc.GetScore(), 0).size(), 1u) << c.what;
    }
    // In 3/4 from the conductor track, a note in the sixth bar makes six bars.
    Env env;
    std::vector<Ev> e;
    Note(e, 5 * 1440, 1440, 60);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("three.mid", Smf(1, {Track({TimeSignature(0, 3, 2, 24)}), Track(e)})).c_str()));
    EXPECT_EQ(doc.GetScore()->GetBarCount(), 6);
    EXPECT_EQ(NotesOf(*doc.GetScore(), 0), (std::vector<Placed>{{5, 0, 60, 1440, 90}}));
}

TEST(MidiImportFiles, TempiStartAt120AndChangeWithMarksInTheirColumns) {
    Env env;
    std::vector<Ev> c = {Tempo(0, 600000), Tempo(2 * 1920, 1000000), Tempo(3 * 1920 + 960, 400000)};
    std::vector<Ev> e;
    for (int b = 0; b < 5; ++b)
        for (int q = 0; q < 4; ++q) Note(e, b * 1920 + q * 480, 480, 60 + q);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("tempi.mid", Smf(1, {Track(c), Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    // 100 a minute from the start; 60 from bar 2 (a mark at its start); 150 from beat 3 of bar 3.
    EXPECT_EQ(s.GetBar(0)->GetTempo(), 10000);
    EXPECT_EQ(s.GetBar(1)->GetTempo(), 10000);
    EXPECT_TRUE(TempoMarks(s, 0).empty());
    EXPECT_EQ(TempoMarks(s, 2), (std::vector<std::pair<int, int>>{{0, 6000}}));
    EXPECT_EQ(s.GetBar(2)->GetTempo(), 6000);
    EXPECT_EQ(TempoMarks(s, 3), (std::vector<std::pair<int, int>>{{960, 15000}}));
    EXPECT_EQ(s.GetBar(4)->GetTempo(), 15000);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
    EXPECT_EQ(TempoEvents(bytes), (std::vector<std::pair<int, int>>{{0, 600000}, {3840, 1000000}, {6720, 400000}}));
    // Without a Set Tempo: 120 a minute, not a new score's 96.
    std::vector<Ev> plain;
    Note(plain, 0, 480, 60);
    CZelDoc none;
    ASSERT_TRUE(none.OnOpenDocument(env.Write("none.mid", Smf(1, {Track({}), Track(plain)})).c_str()));
    EXPECT_EQ(none.GetScore()->GetBar(0)->GetTempo(), 12000);
}

// A format 1 file from a sequencer keeps its tempo changes in a track other than the first:
// they are read all the same (100 a minute at the start, 60 from bar 2, 150 from beat 3 of bar
// 3), played and exported as the file has them; where the first track changes the tempo at the
// same tick, its change wins (120 over 100 at the start of the second file).
TEST(MidiImportFiles, TempoChangesInAnyTrackAreKept) {
    std::vector<Ev> notes = {Tempo(0, 600000), Tempo(3840, 1000000), Tempo(6720, 400000)};
    for (int b = 0; b < 5; ++b)
        for (int q = 0; q < 4; ++q) Note(notes, b * 1920 + q * 480, 480, 60 + q);
    std::vector<Ev> more;
    Note(more, 0, 480, 48);
    for (const bool firstSaysToo : {false, true}) {
        Env env;
        std::vector<Ev> first = {TimeSignature(0, 4, 2, 24)};
        if (firstSaysToo) first.push_back(Tempo(0, 500000));
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("tempi.mid", Smf(1, {Track(first), Track(more), Track(notes)})).c_str()))
            << doc.lastReadDetail;
        CScore& s = *doc.GetScore();
        const int start = firstSaysToo ? 12000 : 10000;
        EXPECT_EQ(s.GetBar(0)->GetTempo(), start);
        EXPECT_EQ(s.GetBar(1)->GetTempo(), start);
        EXPECT_TRUE(TempoMarks(s, 0).empty());
        EXPECT_EQ(TempoMarks(s, 2), (std::vector<std::pair<int, int>>{{0, 6000}}));
        EXPECT_EQ(TempoMarks(s, 3), (std::vector<std::pair<int, int>>{{960, 15000}}));
        EXPECT_EQ(s.GetBar(4)->GetTempo(), 15000);
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
        EXPECT_EQ(TempoEvents(bytes),
                  (std::vector<std::pair<int, int>>{{0, firstSaysToo ? 500000 : 600000}, {3840, 1000000}, {6720, 400000}}));
    }
}

// A tempo mark counts in the beat of its bar's meter: in 6/8 a change to 60 quarters a minute
// (1,000,000 microseconds) at bar 1 is a mark of 120 eighths; in 2/2 one to 150 quarters
// (400,000) at bar 3 is a mark of 75 halves. Played from bar 2 the tempo is 60 quarters, and the
// export gives the file's tempi back.
TEST(MidiImportFiles, AnImportedTempoMarkCountsInTheMetersBeat) {
    Env env;
    // 6/8 for three bars of 1,440 ticks, then 2/2 from tick 4,320.
    std::vector<Ev> c = {TimeSignature(0, 6, 3, 36), Tempo(0, 500000), Tempo(1440, 1000000), TimeSignature(4320, 2, 1, 48),
                         Tempo(4320, 400000)};
    std::vector<Ev> e;
    for (int k = 0; k < 12; ++k) Note(e, k * 360, 360, 60 + k % 5);
    Note(e, 4320, 1920, 67);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("eighths.mid", Smf(1, {Track(c), Track(e)})).c_str())) << doc.lastReadDetail;
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetBarCount(), 4);
    EXPECT_EQ(s.GetBar(0)->GetTempo(), 12000);
    struct Mark {
        int bar, unit, tempo;
    } marks[] = {{1, 4, 12000}, {3, 2, 7500}};
    for (const Mark& m : marks) {
        ASSERT_EQ(TempoMarks(s, m.bar), (std::vector<std::pair<int, int>>{{0, m.tempo}})) << m.bar;
        CItemArray* items = s.GetBar(m.bar)->GetItemArray();
        for (int i = 0; i < items->GetCount(); ++i) {
            auto* item = static_cast<CBarItem*>(items->GetAt(i));
            if (item->IsRemoved() || item->TypeCode() != CTempo::kTypeCode) continue;
            EXPECT_EQ(static_cast<CTempo*>(item)->GetBeatUnit(), m.unit) << m.bar;
            EXPECT_FALSE(static_cast<CTempo*>(item)->IsDotted()) << m.bar;
        }
    }
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
    EXPECT_EQ(TempoEvents(bytes), (std::vector<std::pair<int, int>>{{0, 500000}, {1440, 1000000}, {4320, 400000}}));
    // Playing from bar 2, which follows bar 1's mark: the clock's tempo is 60 quarters.
    struct TempoMidi : CMidi {
        std::vector<int> tempi;
        bool SetTempo(int tempo, int numerator, int denominator) override {
            tempi.push_back(tempo);
            return CMidi::SetTempo(tempo, numerator, denominator);
        }
    } midi;
    Performer performer(&midi);
    SetPerformer(&performer);
    performer.Start(&s, 0, 0, 2, 0, false, true);
    SetPerformer(nullptr);
    ASSERT_FALSE(midi.tempi.empty());
    EXPECT_EQ(midi.tempi.front(), 6000);
}

// A time signature shows in the bar where it changes and is hidden in the bars that take it;
// its click (24ths of a quarter) divides the bar into the metronome's beat groups.
TEST(MidiImportFiles, MeterChangesShowWhereTheyChangeWithTheirClick) {
    Env env;
    std::vector<Ev> c = {TimeSignature(0, 4, 2, 48), TimeSignature(2 * 1920, 6, 3, 36), TimeSignature(2 * 1920 + 2 * 1440, 6, 3, 12)};
    std::vector<Ev> e;
    for (int k = 0; k < 2 * 4 + 4 * 6; ++k) Note(e, k < 8 ? k * 480 : 3840 + (k - 8) * 240, 240, 60);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("meters.mid", Smf(1, {Track(c), Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetBarCount(), 6);
    struct Expect {
        int numerator, denominator;
        bool shown;
        int group;  // ticks a click lasts
    } expected[] = {{4, 4, true, 960}, {4, 4, false, 960}, {6, 8, true, 720}, {6, 8, false, 720}, {6, 8, true, 240}, {6, 8, false, 240}};
    for (int b = 0; b < 6; ++b) {
        const Meter* m = s.GetBar(b)->GetMeter();
        EXPECT_EQ(m->GetNumerator(), expected[b].numerator) << b;
        EXPECT_EQ(m->GetDenominator(), expected[b].denominator) << b;
        EXPECT_EQ((m->GetDisplayFlags() & Meter::kShown) != 0, expected[b].shown) << b;
        EXPECT_EQ(m->GetTicksPerGroup(), expected[b].group) << b;
    }
    // Bar 2's change is drawn: in the bar, or by its staff when the bar starts a system.
    CBar* changed = s.GetBar(2);
    const bool startsSystem = changed->GetLine() && changed->GetLine()->GetFirstBarIndex() == 2;
    EXPECT_TRUE(startsSystem || changed->HasBarFlag(CBar::kShowsMeterBit));
    EXPECT_FALSE(s.GetBar(3)->HasBarFlag(CBar::kShowsMeterBit));
}

// A format 0 file's marker is read once, by the conductor pass.
TEST(MidiImportFiles, AFormatZeroMarkerIsOneText) {
    Env env;
    std::vector<Ev> e = {Meta(0, 6, "Intro"), Meta(1920, 7, "Cue")};
    Note(e, 0, 480, 60, 0);
    Note(e, 1920, 480, 48, 1);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("marker.mid", Smf(0, {Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 2);
    for (int t = 0; t < 2; ++t)
        for (int b = 0; b < 2; ++b)
            EXPECT_EQ(ItemsOf(s, t, b, CText::kTypeCode).size(), t == 0 ? 1u : 0u) << "track " << t << " bar " << b;
}

// In the several-voices mode only the voices that hold notes get rests.
TEST(MidiImportFiles, SeveralVoicesFillOnlyTheVoicesThatHoldNotes) {
    Env env;
    // Format 0 on two channels: each channel a staff of its own, one voice each.
    std::vector<Ev> f0;
    for (int b = 0; b < 4; ++b) {
        Note(f0, b * 1920, 960, 72, 0);
        Note(f0, b * 1920 + 960, 480, 48, 1);
    }
    // One format 1 track on two channels: two voices, rests only in those two.
    std::vector<Ev> f1;
    for (int b = 0; b < 4; ++b) {
        Note(f1, b * 1920, 1920, 72, 0);
        Note(f1, b * 1920, 960, 48, 1);
    }
    const Bytes files[] = {Smf(0, {Track(f0)}), Smf(1, {Track({}), Track(f1)})};
    const int voicesUsed[] = {1, 2};
    for (int k = 0; k < 2; ++k) {
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("voices.mid", files[k]).c_str()));
        CScore& s = *doc.GetScore();
        for (int t = 0; t < s.GetTrackCount(); ++t)
            for (int b = 0; b < s.GetBarCount(); ++b)
                for (CBarItem* i : ItemsOf(s, t, b, 128))
                    EXPECT_LT(i->VoiceField(), voicesUsed[k]) << "file " << k << " track " << t << " bar " << b;
    }
}

// A track on two channels in the several-voices mode: each channel's notes are notated in voices
// of their own, a chord of one channel stays one chord, and the export strikes every note of the
// file once, on its channel and at its tick. The triads at 480 and 1440 are three heads each
// (each channel's run forms its own chords), the bass and the chords keep apart, and the second
// bar's E4 half note and A3 quarter, started together, stand in two voices of channel 2.
TEST(MidiImportFiles, AChordAccompanimentInSeveralVoicesKeepsEveryNote) {
    Env env;
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("accompaniment.mid", Accompaniment()).c_str())) << doc.lastReadDetail;
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 2);
    CTrack* track = s.GetTrack(1);
    // (bar, written time, key, the channel its voice plays on, the heads of its note)
    std::vector<std::array<int, 5>> notes;
    for (int b = 0; b < s.GetBarCount(); ++b) {
        EXPECT_LE(s.GetBar(b)->MeasureContents(), s.GetBar(b)->GetMeterLength()) << b;
        for (CBarItem* i : ItemsOf(s, 1, b, 144)) {
            auto* n = static_cast<CRawNote*>(i);
            for (int k = 0; k < n->HeadCountField(); ++k)
                notes.push_back({b, i->TimeField(), n->Head(k)->Pitch(), track->GetVoiceChannel(i->VoiceField()), n->HeadCountField()});
        }
    }
    std::sort(notes.begin(), notes.end());
    const std::vector<std::array<int, 5>> expected = {
        {0, 0, 45, 0, 1},    {0, 480, 57, 1, 3},  {0, 480, 60, 1, 3},  {0, 480, 64, 1, 3},  {0, 960, 45, 0, 1},
        {0, 1440, 57, 1, 3}, {0, 1440, 60, 1, 3}, {0, 1440, 64, 1, 3}, {1, 0, 45, 0, 1},    {1, 480, 57, 1, 1},
        {1, 480, 64, 1, 1},  {1, 960, 45, 0, 1},  {1, 1440, 57, 1, 3}, {1, 1440, 60, 1, 3}, {1, 1440, 64, 1, 3},
    };
    EXPECT_EQ(notes, expected);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
    CMidiFile f;
    f.Attach(bytes);
    SmfHeader h;
    ASSERT_EQ(f.ReadHeader(&h), 0);
    std::vector<std::array<int, 3>> onsets;
    SmfEvent ev;
    ASSERT_TRUE(f.SeekTrack(2, &ev));
    while (f.ReadEvent(&ev))
        if ((ev.status & 0xF0) == 0x90 && CMidiFile::Data2(ev) > 0) onsets.push_back({ev.status & 15, CMidiFile::Data1(ev), ev.tick});
    std::sort(onsets.begin(), onsets.end());
    EXPECT_EQ(onsets, AccompanimentOnsets());
}

// The same file played (zelscript's play log): every note of the accompaniment sounds on the
// channel it came from, at its tick, with that channel's program (42 for the bass, 48 for the
// chords, the melody's 73 on channel 3), whichever voice the transcription gave it. Without the
// bass's program no program is sent on its channel (the voice drops the chords' program that
// every voice of the staff held before its channel was met).
TEST(MidiImportFiles, EveryVoiceOfATrackOnTwoChannelsPlaysOnItsChannelWithItsProgram) {
    if (!std::getenv("ZEL_BUILD_DIR")) GTEST_SKIP() << "ZEL_BUILD_DIR names the tools' folder";
    for (bool bassProgram : {true, false}) {
        Env env;
        const std::string file = env.Write("accompaniment.mid", Accompaniment(bassProgram));
        std::string out;
        const std::string script = env.dir.path() + "/play.zs";
        fw::WriteFileAtomic(script, "answer ok dialog\nopen " + file + "\nplay log\n");
        ASSERT_EQ(testsupport::RunTool("zelscript", script, &out), 0) << out;
        std::map<int, int> programs;  // channel, program last sent
        std::vector<std::array<int, 3>> onsets;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            if (fields.size() != 4) continue;
            unsigned status = 0, data1 = 0, data2 = 0;
            const int got = std::sscanf(fields[3].c_str(), "%x %x %x", &status, &data1, &data2);
            const int channel = int(status & 15);
            if ((status & 0xF0) == 0xC0 && got >= 2) programs[channel] = int(data1);
            if ((status & 0xF0) != 0x90 || got != 3 || data2 == 0) continue;
            const int program = programs.count(channel) ? programs[channel] : -1;
            EXPECT_EQ(program, channel == 0 ? (bassProgram ? 42 : -1) : channel == 1 ? 48 : 73) << line;
            if (channel != 2) onsets.push_back({channel, int(data1), std::stoi(fields[1])});
        }
        std::sort(onsets.begin(), onsets.end());
        EXPECT_EQ(onsets, AccompanimentOnsets()) << "bass program " << bassProgram;
    }
}

// A chord tied over the bar line into a bar whose first column the spacing moves (the other
// voice's C#3 there takes an accidental): the ties' ends follow their end note, so an edit that
// looks a tie up by its end note's column finds it. Deleting the end chord removes both ties and
// the start chord's tie marks; Undo gives them back, found again from the start chord.
TEST(MidiImportFiles, ATieOverTheBarLineIsFoundByItsEndNoteAfterTheImportsSpacing) {
    Env env;
    edit::RegisterOperations();
    // One track on two channels: C3 and C#3 whole notes on channel 2; on channel 1 the chord
    // C#5 E5 (73 76) from beat 3 of bar 1 for a whole note, written as two half notes tied.
    std::vector<Ev> e;
    Note(e, 0, 1920, 48, 1);
    Note(e, 1920, 1920, 49, 1);
    Note(e, 960, 1920, 73, 0);
    Note(e, 960, 1920, 76, 0);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("tie.mid", Smf(1, {Track({}), Track(e), Track({})})).c_str())) << doc.lastReadDetail;
    CScore& s = *doc.GetScore();
    doc.MakeCurrent();
    auto chordAt = [&](int bar, int time) -> CBarItem* {
        for (CBarItem* i : ItemsOf(s, 0, bar, 144))
            if (i->TimeField() == time && static_cast<CRawNote*>(i)->HeadCountField() == 2) return i;
        return nullptr;
    };
    auto tiedFrom = [&](int head) -> CBarItem* {
        CTrkBar* tb = s.GetTrkBar(0, 0);
        tb->SetCurrent();
        int h = head;
        return tb->FindTiedNote(chordAt(0, 960), &h);
    };
    ASSERT_NE(chordAt(0, 960), nullptr);
    ASSERT_NE(chordAt(1, 0), nullptr);
    for (int head : {0, 1}) EXPECT_EQ(tiedFrom(head), chordAt(1, 0)) << "head " << head;
    // Edit > Clear on the end chord.
    CTrkBar* end = s.GetTrkBar(0, 1);
    end->SetCurrent();
    CSelect* sel = doc.GetSelection();
    sel->SelectItem(chordAt(1, 0), CSelect::kWhole, end, false);
    sel->lower[1] = sel->upper[1] = 0;
    sel->lower[3] = sel->upper[3] = 1;
    sel->lower[4] = sel->lower[5] = 0;
    sel->upper[4] = sel->upper[5] = 32767;
    doc.OnCommandRange(57632);
    ASSERT_EQ(chordAt(1, 0), nullptr) << "the end chord is deleted";
    EXPECT_EQ(ItemsOf(s, 0, 0, CTieType::kTieType).size(), 0u) << "its ties go with it";
    auto* start = static_cast<CRawNote*>(chordAt(0, 960));
    for (int head : {0, 1}) EXPECT_FALSE(start->Head(head)->HasTieStart()) << "head " << head;
    // Edit > Undo.
    doc.OnCommandRange(57643);
    ASSERT_NE(chordAt(1, 0), nullptr);
    EXPECT_EQ(ItemsOf(s, 0, 0, CTieType::kTieType).size(), 2u);
    for (int head : {0, 1}) EXPECT_EQ(tiedFrom(head), chordAt(1, 0)) << "head " << head << " after Undo";
}

// Notes never switched off end at the next note-on of their key, else at their track's end: a
// drum part that sends no note-offs keeps every hit.
TEST(MidiImportFiles, NotesNeverSwitchedOffEndAtTheirKeysNextNoteOrTheTracksEnd) {
    Env env;
    std::vector<Ev> e;
    for (int k = 0; k < 40; ++k) e.push_back({k * 240, {0x99, 36, 100}});
    e.push_back({40 * 240, {0x99, 38, 100}});
    e.push_back({40 * 240 + 480, Meta(0, 1, "").bytes});
    g_midiImport.optionsDialog = [](MidiImportSettings& s) {
        for (auto& r : s.rows) r.transcribe = 0;
        return true;
    };
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("drums.mid", Smf(1, {Track({}), Track(e)})).c_str()));
    const auto notes = NotesOf(*doc.GetScore(), 0);
    ASSERT_EQ(notes.size(), 41u);
    for (int k = 0; k < 39; ++k) EXPECT_EQ(notes[std::size_t(k)].length, 240) << k;
    // The last bass drum and the snare sound to the track's end.
    EXPECT_EQ(notes[39].length, 720);
    EXPECT_EQ(notes[40].length, 480);
}

// A format 1 file whose first track holds notes besides tempo and meter (also as its only
// track) imports them on a staff of their own, and the conductor events still count.
TEST(MidiImportFiles, NotesInTheFirstTrackOfAFormatOneFileGetAStaff) {
    Env env;
    std::vector<Ev> first = {Tempo(0, 1000000), TimeSignature(0, 3, 2, 24)};
    for (int k = 0; k < 6; ++k) Note(first, k * 480, 480, 60 + k);
    CZelDoc single;
    ASSERT_TRUE(single.OnOpenDocument(env.Write("single.mid", Smf(1, {Track(first)})).c_str()))
        << single.lastReadCode << " " << single.lastReadDetail;
    CScore& s = *single.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 1);
    EXPECT_EQ(s.GetBarCount(), 2);
    EXPECT_EQ(s.GetBar(0)->GetMeterLength(), 1440);
    EXPECT_EQ(s.GetBar(0)->GetTempo(), 6000);
    EXPECT_EQ(NotesOf(s, 0).size(), 6u);
    // With a second track: the first track's staff leads.
    std::vector<Ev> second;
    Note(second, 0, 1440, 40);
    CZelDoc two;
    ASSERT_TRUE(two.OnOpenDocument(env.Write("two.mid", Smf(1, {Track(first), Track(second)})).c_str()));
    ASSERT_EQ(two.GetScore()->GetTrackCount(), 2);
    EXPECT_EQ(NotesOf(*two.GetScore(), 0).size(), 6u);
    EXPECT_EQ(NotesOf(*two.GetScore(), 1).size(), 1u);
}

// Every system status F1-FE (with its data: F1 and F3 one byte, F2 two, F7 a length) between
// the fourth and fifth quarters of a C major scale: the eight notes keep their keys and times
// (60 62 64 65 in bar 0, 67 69 71 72 in bar 1, a quarter each), none is lost or made of data.
TEST(MidiImportFiles, SystemMessagesBetweenTheNotesOfAScaleLoseNothing) {
    const int scale[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int status = 0xF1; status <= 0xFE; ++status) {
        Env env;
        Bytes message = {std::uint8_t(status)};
        if (status == 0xF1 || status == 0xF3) message.push_back(0x25);
        if (status == 0xF2) message.insert(message.end(), {0x10, 0x02});
        if (status == 0xF7) message.push_back(0x00);
        std::vector<Ev> e = {{1920, message}};
        for (int k = 0; k < 8; ++k) Note(e, k * 480, 480, scale[k]);
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("system.mid", Smf(1, {Track({}), Track(e)})).c_str()))
            << std::hex << status << ": " << doc.lastReadDetail;
        const auto notes = NotesOf(*doc.GetScore(), 0);
        ASSERT_EQ(notes.size(), 8u) << std::hex << status;
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(notes[std::size_t(k)].pitch, scale[k]) << std::hex << status << " note " << k;
            EXPECT_EQ(notes[std::size_t(k)].bar, k / 4) << std::hex << status << " note " << k;
            EXPECT_EQ(notes[std::size_t(k)].time, k % 4 * 480) << std::hex << status << " note " << k;
        }
    }
}

// Running status continued after a meta or system-exclusive event; a last chunk whose length
// runs past the file's end: nothing is lost, so both open whole.
TEST(MidiImportFiles, ToleratedDamageLosesNoNotes) {
    Env env;
    // 90 3C 5A, a text, then 3E 5A under the note-on's running status, and their note-offs.
    Bytes body = {0x00, 0x90, 0x3C, 0x5A, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3E, 0x5A, 0x00, 0xF0, 0x01, 0xF7,
                  0x83, 0x60, 0x3C, 0x00, 0x00, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes track = RawTrack(body);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("running.mid", Smf(1, {Track({}), track})).c_str()))
        << doc.lastReadDetail;
    EXPECT_EQ(NotesOf(*doc.GetScore(), 0).size(), 2u);
    // The same file claiming three bytes more than it holds; the log says so.
    g_platform.debugLog = 1;
    StartLog(nullptr);
    Bytes over = Smf(1, {Track({}), track});
    over[over.size() - body.size() - 1] = std::uint8_t(body.size() + 3);
    CZelDoc past;
    ASSERT_TRUE(past.OnOpenDocument(env.Write("past.mid", over).c_str())) << past.lastReadDetail;
    EXPECT_EQ(NotesOf(*past.GetScore(), 0).size(), 2u);
    std::string log;
    ASSERT_TRUE(fw::ReadWholeFile(env.home.state() + "/Harrowick/Zelmarin.log", log));
    EXPECT_NE(log.find("the chunk of track 1 claims bytes past the file's end, read to the end: 3"), std::string::npos)
        << log;
}

// A refused file's message names the reader's reason after the file's name, in the program's
// words; the log and the tools have it in English with the track and the byte.
TEST(MidiImportFiles, ARefusalSaysWhatIsWrongAfterTheFileName) {
    Bytes format2 = Smf(2, {Track({})});
    Bytes header = Smf(1, {Track({})});
    header[7] = 60;
    // A text, then a data byte with no note before it to continue.
    const Bytes noStatus = Smf(1, {Track({}), RawTrack({0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 0x3C, 0x5A, 0x00, 0xFF, 0x2F, 0x00})});
    // A note-off cut after its key.
    const Bytes cut = Smf(1, {Track({}), RawTrack({0x00, 0x90, 0x3C, 0x5A, 0x83, 0x60, 0x80, 0x3C})});
    struct Case {
        const char* what;
        Bytes file;
        const char* shown;   // after the file's name
        const char* detail;  // for the log and the tools
    } cases[] = {
        {"format 2", format2, "不能读取格式 2 的MIDI文件", "only formats 0 and 1 are read at byte 8"},
        {"header length", header, "文件头块的长度与文件不符。（第 4 字节）", "the header chunk's length does not fit the file at byte 4"},
        {"no status", noStatus, "数据字节前没有状态字节。（第 1 音轨，第 40 字节）", "a data byte with no status in force in track 1 at byte 40"},
        {"a track cut short", cut, "音轨在一个事件的中间结束。（第 1 音轨，第 41 字节）", "the track ends inside an event in track 1 at byte 41"},
    };
    for (const Case& c : cases) {
        Env env;
        CZelDoc doc;
        const std::string path = env.Write("bad.mid", c.file);
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str())) << c.what;
        EXPECT_EQ(doc.lastReadCode, 101) << c.what;
        const std::string shown = fw::ToUtf8(doc.lastReadMessage);
        const std::size_t name = shown.find(path), reason = shown.find(c.shown);
        EXPECT_NE(name, std::string::npos) << c.what << ": " << shown;
        EXPECT_NE(reason, std::string::npos) << c.what << ": " << shown;
        EXPECT_LT(name, reason) << c.what << ": " << shown;
        EXPECT_NE(doc.lastReadDetail.find(c.detail), std::string::npos) << c.what << ": " << doc.lastReadDetail;
        ASSERT_EQ(env.boxes.shown().size(), 1u) << c.what;
        EXPECT_EQ(env.boxes.shown()[0].text, doc.lastReadMessage) << c.what;
    }
}

// A file with nothing to place says so, and opens nothing.
TEST(MidiImportFiles, AFileWithNoNotesSaysSo) {
    Env env;
    CZelDoc doc;
    const std::string path = env.Write("empty.mid", Smf(1, {Track({Tempo(0, 500000)}), Track({{0, {0xC0, 5}}, Meta(0, 3, "Piano")})}));
    EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
    EXPECT_EQ(doc.lastReadCode, 1);
    ASSERT_EQ(env.boxes.shown().size(), 1u);
    const std::string shown = fw::ToUtf8(env.boxes.shown()[0].text);
    EXPECT_NE(shown.find("文件中没有可以放置的音符"), std::string::npos) << shown;
    EXPECT_NE(shown.find(path), std::string::npos) << shown;
}

// An imported score of several pages saved, opened and saved again gives the first save's bytes.
TEST(MidiImportFiles, TheFirstSaveOfAnImportedScoreIsWhatLaterSavesGiveBack) {
    Env env;
    std::vector<Bytes> tracks = {Track({Tempo(0, 500000)})};
    for (int t = 0; t < 4; ++t) {
        std::vector<Ev> e;
        for (int k = 0; k < 60 * 4; ++k) Note(e, k * 480, 480, 48 + 7 * t + k % 5, t);
        tracks.push_back(Track(e));
    }
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("pages.mid", Smf(1, tracks)).c_str()));
    ASSERT_GT(doc.GetScore()->GetPageCount(), 1);
    const std::string a = env.dir.path() + "/a.zel", b = env.dir.path() + "/b.zel";
    ASSERT_TRUE(doc.WriteNative(a));
    CZelDoc again;
    ASSERT_TRUE(again.OnOpenDocument(a.c_str())) << again.lastReadCode;
    ASSERT_TRUE(again.WriteNative(b));
    std::string first, second;
    ASSERT_TRUE(fw::ReadWholeFile(a, first));
    ASSERT_TRUE(fw::ReadWholeFile(b, second));
    EXPECT_TRUE(first == second) << "the second save differs from the first";
}

// zeldump reads a MIDI file as the importer does and says, in its own words, what it found.
TEST(MidiImportFiles, ZeldumpNamesTheReasonInItsOwnWords) {
    struct Case {
        std::string args;
        int exit;
        const char* says;
    } cases[] = {
        {Fixture("tick-overflow.mid"), 1, "damaged at offset 26: track 0: the times run past the longest score"},
        {Fixture("tempo-change-at-bar-start.mid"), 0, "read: 1 tracks, 4 bars"},
        {Fixture("tempo-change-at-bar-start.mid"), 0, "MTrk 1 @49 len 148: 32 events, 16 notes"},
        {"--layout " + Fixture("tick-wrap-notes.mid"), 1, "code 101: the times run past the longest score in track 1"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(testsupport::RunTool("zeldump", c.args, &out), c.exit) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << " does not say \"" << c.says << "\":\n" << out;
        EXPECT_FALSE(HasChinese(out)) << c.args << ":\n" << out;
    }
}
