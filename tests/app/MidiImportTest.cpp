// Opening MIDI files built here through the document: the staff proposal (percussion, bass,
// split piano), tempo and time signature, notes placed and dropped, the title's lines, refused
// files that open nothing, and a seeded mutation pass over the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/ImportDlg.h"
#include "app/MidiFileHooks.h"
#include "edit/LayoutTasks.h"
#include "framework/Clock.h"
#include "framework/CodePage.h"
#include "framework/UiTest.h"
#include "framework/File.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "midi/MidiExport.h"
#include "midi/MidiImport.h"
#include "midi/MidiLayer.h"
#include "midi/Performer.h"
#include "model/Playback.h"
#include "notation/JoinNote.h"
#include "model/Data.h"
#include "libraries/InstLib.h"
#include "model/ItemArray.h"
#include "model/ModelGlobals.h"
#include "model/NoteSize.h"
#include "model/TrkBarEntryFields.h"
#include "model/ItemFactory.h"
#include "model/KeySig.h"
#include "model/Lyric.h"
#include "model/NewScore.h"
#include "model/PlaybackMarks.h"
#include "model/Symbol.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Text.h"
#include "model/Tempo.h"
#include "model/TieType.h"
#include "model/Bar.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/NotationClasses.h"
#include "notation/Note.h"
#include "platform/Devices.h"
#include "platform/Port.h"
#include "platform/StdArray.h"
#include "platform/PortLayer.h"
#include "platform/StdDlg.h"
#include "platform/Theory.h"
#include "platform/VSTDeviceDefs.h"
#include "support/Definitions.h"
#include "support/TempHome.h"
#include "MidiImportSupport.h"
#include "libraries/LibrariesGlobals.h"

namespace {

using namespace midiimporttest;

TEST(MidiImport, FormatZeroOnChannelsOneAndTenProposesTwoStavesTheSecondPercussion) {
    Env env;
    std::vector<Ev> e;
    Note(e, 0, 480, 60, 0);
    Note(e, 0, 240, 36, 9);
    const auto rows = env.Rows(Smf(0, {Track(e)}));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].clefChoice, 0);
    EXPECT_EQ(rows[1].channel, 9);
    EXPECT_EQ(rows[1].clefChoice, 4);
}

// The device layer's channel messages, in order.
class PlayedMidi : public CMidi {
public:
    std::vector<std::array<int, 3>> sent;
    bool SendEvent(int, const ChannelMessage& m) override {
        sent.push_back({m.status, m.data1, m.data2});
        return true;
    }
};

// The keys of the note-ons the performer sends for a score played from its start to its end.
std::vector<int> PlayedKeys(CScore& score) {
    PlayedMidi midi;
    Performer performer(&midi);
    SetPerformer(&performer);
    SetTransportState(1);
    performer.Start(&score, 0, score.GetTrackCount() - 1, 0, 0, false, true);
    for (int t = 0; t < score.GetBarCount() * 1920 + 480; ++t) performer.PlayTick();
    SetPerformer(nullptr);
    SetTransportState(0);
    std::vector<int> keys;
    for (const auto& m : midi.sent)
        if ((m[0] & 0xF0) == 0x90 && m[2] > 0) keys.push_back(m[1]);
    return keys;
}

// The keys of the note-ons of a file's tracks.
std::vector<int> FileKeys(const Bytes& bytes) {
    CMidiFile f;
    f.Attach(bytes);
    SmfHeader h;
    std::vector<int> keys;
    if (f.ReadHeader(&h) != 0) return keys;
    for (int t = 0; t < f.TrackCount(); ++t) {
        SmfEvent e;
        if (!f.SeekTrack(t, &e)) break;
        while (f.ReadEvent(&e))
            if ((e.status & 0xF0) == 0x90 && CMidiFile::Data2(e) > 0) keys.push_back(CMidiFile::Data1(e));
    }
    return keys;
}

// A piano (program 0) is written at its key; a guitar (25) and a bass (33) an octave above it,
// every voice of the staff transposed an octave down: each plays and exports E3 (52) as the
// file holds it.
TEST(MidiImport, GuitarsAndBassesAreWrittenAnOctaveUpAndSoundAtTheFilesPitch) {
    struct Case {
        int program;
        int clef;     // treble 0, bass 1
        int written;  // the notated pitch
        int voiceTranspose;
    } cases[] = {{0, 1, 52, 0}, {25, 0, 64, -12}, {33, 1, 64, -12}};
    for (const Case& c : cases) {
        Env env;
        std::vector<Ev> e = {{0, {0xC0, std::uint8_t(c.program)}}};
        Note(e, 0, 480, 52);
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("one.mid", Smf(1, {Track({}), Track(e)})).c_str()))
            << doc.lastReadCode;
        CScore& s = *doc.GetScore();
        CTrack* t = s.GetTrack(0);
        EXPECT_EQ(t->GetClef(), c.clef) << c.program;
        for (int v = 0; v < 8; ++v) EXPECT_EQ(t->GetVoiceTranspose(v), c.voiceTranspose) << c.program << " voice " << v;
        const auto notes = NotesOf(s, 0);
        ASSERT_EQ(notes.size(), 1u) << c.program;
        EXPECT_EQ(notes[0].pitch, c.written) << c.program;
        EXPECT_EQ(PlayedKeys(s), std::vector<int>{52}) << c.program;
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(ExportMidiBytes(doc, &bytes), 0);
        EXPECT_EQ(FileKeys(bytes), std::vector<int>{52}) << c.program;
    }
}

TEST(MidiImport, AWidePianoPartBecomesTwoStavesSplitAt60) {
    Env env;
    std::vector<Ev> e = {{0, {0xC0, 0}}};
    Note(e, 0, 480, 36);
    Note(e, 480, 480, 79);
    const Bytes file = Smf(1, {Track({}), Track(e)});
    const auto rows = env.Rows(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].splitKey, 60);
    EXPECT_EQ(rows[0].pedalMarks, 1);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("piano.mid", file).c_str()));
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 2);
    EXPECT_EQ(s.GetTrack(1)->GetClef(), 1);
    const auto upper = NotesOf(s, 0), lower = NotesOf(s, 1);
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(upper[0].pitch, 79);
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0].pitch, 36);
}

TEST(MidiImport, SixtyFiveTracksImportTracksZeroTo63) {
    Env env;
    std::vector<Bytes> tracks = {Track({})};
    for (int t = 1; t < 65; ++t) {
        std::vector<Ev> e;
        Note(e, 0, 480, 60);
        tracks.push_back(Track(e));
    }
    const auto rows = env.Rows(Smf(1, tracks));
    EXPECT_EQ(rows.size(), 63u);
}

TEST(MidiImport, TempoTimeSignatureAndTitleComeFromTheConductorTrack) {
    Env env;
    std::vector<Ev> c = {Meta(0, 3, "First; Second"), {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
                         {0, {0xFF, 0x58, 0x04, 3, 2, 24, 8}}, {1440, {0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}}};
    std::vector<Ev> e;
    Note(e, 0, 480, 60);
    Note(e, 1440, 480, 62);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("tempo.mid", Smf(1, {Track(c), Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    EXPECT_EQ(s.GetBar(0)->GetTempo(), 12000);
    EXPECT_EQ(s.GetBar(1)->GetTempo(), 12000);  // the tempo of 0 microseconds is ignored
    EXPECT_EQ(s.GetBar(0)->GetMeterLength(), 1440);
    EXPECT_EQ(std::string(doc.titles[0].lines[0].text), "First");
    EXPECT_EQ(std::string(doc.titles[0].lines[1].text), " Second");
    EXPECT_EQ(NotesOf(s, 0), (std::vector<Placed>{{0, 0, 60, 480, 90}, {1, 0, 62, 480, 90}}));
}

TEST(MidiImport, ANoteNeverSwitchedOffEndsAtTheTracksEndAndA33rdSoundingNoteIsDropped) {
    Env env;
    std::vector<Ev> e = {{0, {0x90, 50, 90}}};  // never ends
    for (int k = 0; k < 33; ++k) Note(e, 480, 480, 60 + k);
    g_midiImport.optionsDialog = [](MidiImportSettings& s) {
        for (auto& r : s.rows) r.transcribe = 0;
        return true;
    };
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("open.mid", Smf(1, {Track({}), Track(e)})).c_str()));
    const auto notes = NotesOf(*doc.GetScore(), 0);
    // The unfinished note held a slot: 31 of the 33 found one, and it ends with the track.
    ASSERT_EQ(notes.size(), 32u);
    EXPECT_EQ(notes.front(), (Placed{0, 0, 50, 960, 90}));
}

// The optimise option hides, in every system but the first, the staves whose tracks hold
// nothing there, as Score > Hide/Show Staves' automatic choice hides them.
TEST(MidiImport, OptimiseHidesTheEmptyStavesAsTheAutomaticChoiceDoes) {
    Env env;
    // Track 1 plays in the first bar and the last of sixty; track 2 in the first bar only.
    std::vector<Ev> upper, lower;
    Note(upper, 0, 480, 72);
    Note(upper, 59 * 1920, 480, 72);
    Note(lower, 0, 480, 48, 1);
    const auto file = env.Write("two.mid", Smf(1, {Track({}), Track(upper), Track(lower)}));
    std::vector<std::vector<int>> shownWith[2];
    for (int optimise : {0, 1}) {
        g_midiImport.optionsDialog = [optimise](MidiImportSettings& s) {
            s.optimise = std::uint16_t(optimise);
            return true;
        };
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(file.c_str()));
        CScore& score = *doc.GetScore();
        ASSERT_GE(score.GetTrackCount(), 2);
        ASSERT_GT(score.GetLineCount(), 2);
        if (!optimise) edit::HideEmptyStaves(score, 0, score.GetLineCount());
        for (int k = 0; k < score.GetLineCount(); ++k) {
            std::vector<int> shown;
            for (int i = 0; i < score.GetTrackCount(); ++i) shown.push_back(score.GetLine(k)->GetStaff(i)->IsShown() ? 1 : 0);
            shownWith[optimise].push_back(shown);
        }
    }
    const auto& optimised = shownWith[1];
    EXPECT_EQ(optimised.front(), std::vector<int>(optimised.front().size(), 1)) << "the first system shows every staff";
    EXPECT_EQ(optimised[1][1], 0) << "an empty staff of the second system hides";
    EXPECT_EQ(optimised, shownWith[0]) << "as the automatic choice hides them";
}

TEST(MidiImport, TitlesSplitIntoAtMostFourLines) {
    EXPECT_EQ(SplitTitleLines("A;B\nC"), (std::vector<std::string>{"A", "B", "C"}));
    const std::string longText(100, 'x');
    EXPECT_EQ(SplitTitleLines(longText),
              (std::vector<std::string>{std::string(32, 'x'), std::string(32, 'x'), std::string(36, 'x')}));
    EXPECT_EQ(SplitTitleLines("a;b;c;d;e").size(), 4u);
}

TEST(MidiImport, RefusedFilesOpenNoDocumentAndGive101) {
    Env env;
    Bytes bad = Smf(2, {Track({})});
    CZelDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(env.Write("bad.mid", bad).c_str()));
    EXPECT_EQ(doc.lastReadCode, 101);
    Bytes none = Smf(1, {});
    none[11] = 2;  // two tracks named, no track chunk
    EXPECT_FALSE(doc.OnOpenDocument(env.Write("none.mid", none).c_str()));
    EXPECT_EQ(doc.lastReadCode, 101);
}

// Valid files the header does not describe exactly open with every track they hold (two, a
// C4 and a G4 quarter), and one message says what was done, a line for each change.
TEST(MidiImport, TheTracksAFileHoldsAreReadAndWhatDiffersIsSaidInOneMessage) {
    std::vector<Ev> low, high;
    Note(low, 0, 480, 60);
    Note(high, 480, 480, 67);
    struct Case {
        const char* what;
        Bytes file;
        const char* said;  // the line of the message
    };
    Bytes unknown = Smf(1, {Track({}), Track(low)});
    const Bytes other = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};
    unknown.insert(unknown.end(), other.begin(), other.end());
    const Bytes third = Track(high);
    unknown.insert(unknown.end(), third.begin(), third.end());
    unknown[11] = 3;
    Bytes formatZero = Smf(0, {Track(low), Track(high)});
    Bytes moreSaid = Smf(1, {Track({}), Track(low), Track(high)});
    moreSaid[11] = 5;
    Bytes fewerSaid = Smf(1, {Track({}), Track(low), Track(high)});
    fewerSaid[11] = 2;
    Bytes cut = Smf(1, {Track({}), Track(low), Track(high)});
    cut.pop_back();  // the last track's End of Track loses its length byte
    const Case cases[] = {
        {"a chunk of another type", unknown, "跳过了 1 个不是音轨的数据块（“XFIH”）。"},
        {"format 0 with two track chunks", formatZero, "格式 0 的文件中有 2 个音轨块，已按格式 1 读取。"},
        {"five tracks named, three held", moreSaid, "文件头声明 5 个音轨，文件中有 3 个音轨；已读取文件中的全部音轨。"},
        {"two tracks named, three held", fewerSaid, "文件头声明 2 个音轨，文件中有 3 个音轨；已读取文件中的全部音轨。"},
        {"the last track cut by a byte", cut, "最后一个音轨被文件末尾截断，已读取其中的内容。"},
    };
    for (const Case& c : cases) {
        Env env;
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("held.mid", c.file).c_str())) << c.what << ": " << doc.lastReadDetail;
        CScore& s = *doc.GetScore();
        std::vector<int> pitches;
        for (int t = 0; t < s.GetTrackCount(); ++t)
            for (const Placed& n : NotesOf(s, t)) pitches.push_back(n.pitch);
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(pitches, (std::vector<int>{60, 67})) << c.what;
        ASSERT_EQ(env.boxes.shown().size(), 1u) << c.what;
        const std::string shown = fw::ToUtf8(env.boxes.shown()[0].text);
        EXPECT_EQ(shown.rfind("读取MIDI文件时作了如下处理：\n", 0), 0u) << shown;
        EXPECT_NE(shown.find(std::string("\n") + c.said + "\n"), std::string::npos) << c.what << ": " << shown;
    }
}

TEST(MidiImport, MutatedFilesImportOrAreRefused) {
    Env env;
    std::vector<Ev> c = {Meta(0, 3, "T"), {0, {0xFF, 0x58, 0x04, 3, 2, 24, 8}}};
    std::vector<Ev> e = {{0, {0xC0, 5}}, Meta(0, 3, "Name")};
    for (int k = 0; k < 12; ++k) Note(e, k * 240, 200, 50 + k, k % 3);
    // A file with everything besides notes: karaoke texts, lyrics, markers, a pedal, data,
    // later programs and keys, and a wide piano part that splits.
    std::vector<Ev> rc = {Meta(0, 3, "T"), Meta(0, 2, "C"), Meta(480, 6, "M"), {1920, {0xFF, 0x59, 0x02, 0x03, 0x00}}};
    std::vector<Ev> r = {Meta(0, 1, "@KMIDI KARAOKE FILE"), Meta(0, 1, "\\Hel"), Meta(240, 1, "lo "),
                         Meta(480, 5, "x_"),  Meta(720, 5, ""),  {0, {0xC0, 0}},  {0, {0xB0, 64, 127}},
                         {300, {0xB0, 64, 0}}, {0, {0xB0, 7, 90}}, {100, {0xE0, 1, 64}}, {200, {0xD0, 9}},
                         {2000, {0xC0, 7}},    Meta(10, 4, "Port"), {2100, {0xFF, 0x59, 0x02, 0xFC, 0x00}}};
    for (int k = 0; k < 12; ++k) Note(r, k * 240, 200, 30 + 4 * k);
    const Bytes seeds[] = {Smf(1, {Track(c), Track(e)}), Smf(1, {Track(rc), Track(r)}), Smf(0, {Track(r)})};
    std::mt19937 random(8132);
    for (int round = 0; round < 120; ++round) {
        Bytes f = seeds[round % 3];
        for (int k = 0; k < 3; ++k) f[random() % f.size()] = std::uint8_t(random());
        CZelDoc doc;
        const bool opened = doc.OnOpenDocument(env.Write("m.mid", f).c_str());
        if (!opened) {
            EXPECT_TRUE(doc.lastReadCode == 101 || doc.lastReadCode == 100 || doc.lastReadCode == 1) << round;
        }
    }
}

// --- the options dialog, offscreen with scripted input ----------------------------------------------

struct DialogEnv : Env {
    std::unique_ptr<fw::uitest::Session> session;
    DialogEnv() {
        fw::clocktest::SetManual(1000);
        session = std::make_unique<fw::uitest::Session>();
        RegisterMidiFileHooks();  // the program's dialog
    }
    ~DialogEnv() {
        session.reset();
        fw::clocktest::Reset();
    }
    // A format 0 file with notes on channels 1, 2 and 10.
    static Bytes ThreeChannels() {
        std::vector<Ev> e;
        Note(e, 0, 480, 60, 0);
        Note(e, 0, 480, 48, 1);
        Note(e, 0, 240, 36, 9);
        return Smf(0, {Track(e)});
    }
    // Clicks the cell of the grid, Alt held when asked.
    static void ClickCell(CImportDlg& dlg, int row, int column, bool alt) {
        RECT cell;
        dlg.grid.GetCellRect(row, column, &cell);
        fw::uitest::Click(&dlg, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2, fw::uitest::kLeft,
                          alt ? fw::uitest::kAlt : fw::uitest::kNone);
    }
};

TEST(MidiImportDialog, OpeningAMidiFileShowsDialog254AndOkTakesTheProposal) {
    DialogEnv env;
    fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDOK); });
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("three.mid", DialogEnv::ThreeChannels()).c_str())) << doc.lastReadCode;
    EXPECT_EQ(fw::uitest::ModalsRun(), std::vector<UINT>{254});
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 3);
    EXPECT_TRUE(s.GetTrack(2)->IsPercussionStaff());
    // Transcribed: notes, not performance notes.
    CTrkBar* tb = s.GetTrkBar(0, 0);
    bool note = false;
    for (CBarItem* i = tb->GetItems(); i && i->TypeCode() != 255; i = i->NextItem()) note = note || i->TypeCode() == 144;
    EXPECT_TRUE(note);
}

TEST(MidiImportDialog, TheWorkShowsProgressDialog255AndItsCancelOpensNothing) {
    DialogEnv env;
    g_midiImport.optionsDialog = nullptr;
    auto transcribe = g_midiImport.transcribe;
    std::string label, message;
    bool cancel = false;
    // (The hook sees the dialog while the notes are transcribed; its pumping takes the press.)
    g_midiImport.transcribe = [&](CScore& score, int track, int lastBar, int voice, int grid, bool voices) {
        // While the notes are read and transcribed the progress dialog shows the part.
        CProgressDlg* p = CProgressDlg::Current();
        if (p) {
            char text[256] = {};
            if (CWnd* c = p->GetDlgItem(3)) c->GetWindowText(text, sizeof text);
            label = text;
            if (CWnd* c = p->GetDlgItem(4)) c->GetWindowText(text, sizeof text);
            message = text;
            if (cancel) {
                // The user holds the mouse down on Cancel.
                CWnd* button = p->GetDlgItem(IDCANCEL);
                RECT r;
                button->GetClientRect(&r);
                fw::uitest::Press(button, r.right / 2, r.bottom / 2);
            }
        }
        return transcribe(score, track, lastBar, voice, grid, voices);
    };
    std::vector<Ev> e;
    for (int b = 0; b < 8; ++b) Note(e, b * 1920, 1920, 60);
    const Bytes file = Smf(1, {Track({}), Track(e)});
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("long.mid", file).c_str())) << doc.lastReadCode;
    char expected[256] = {};
    LoadResString(3217, expected);
    EXPECT_EQ(label, expected);
    EXPECT_EQ(message, "1");
    EXPECT_EQ(CProgressDlg::Current(), nullptr);  // closed at the end
    cancel = true;
    CZelDoc cancelled;
    EXPECT_FALSE(cancelled.OnOpenDocument(env.Write("long.mid", file).c_str()));
    EXPECT_EQ(cancelled.lastReadCode, 1);
    EXPECT_EQ(CProgressDlg::Current(), nullptr);
}

TEST(MidiImportDialog, ExportShowsProgressDialog268AndItsCancelKeepsTheOldFile) {
    DialogEnv env;
    CZelDoc doc;
    NewScoreSettings settings;
    settings.arrangement = 2;
    ASSERT_TRUE(BuildNewScore(*doc.GetScore(), settings));
    doc.MakeCurrent();
    const std::string path = env.dir.path() + "/kept.mid";
    ASSERT_TRUE(fw::WriteFileAtomic(path, "old"));
    // As soon as the export's dialog takes input, the user holds the mouse down on its Cancel.
    std::string message;
    fw::uitest::Call([&] {
        CProgressDlg* p = CProgressDlg::Current();
        ASSERT_NE(p, nullptr);
        char text[256] = {};
        if (CWnd* c = p->GetDlgItem(4)) c->GetWindowText(text, sizeof text);
        message = text;
        CWnd* button = p->GetDlgItem(IDCANCEL);
        ASSERT_NE(button, nullptr);
        RECT r;
        button->GetClientRect(&r);
        fw::uitest::Press(button, r.right / 2, r.bottom / 2);
    });
    EXPECT_EQ(ExportMidiFileTo(doc, path), 1);
    char name[256] = {};
    doc.GetScore()->GetTrack(0)->GetName(name, false);
    EXPECT_EQ(message, name);  // the track being written
    std::string text;
    ASSERT_TRUE(fw::ReadWholeFile(path, text));
    EXPECT_EQ(text, "old");
    EXPECT_EQ(CProgressDlg::Current(), nullptr);
}

TEST(MidiImportDialog, CancelOpensNoDocument) {
    DialogEnv env;
    fw::uitest::OnNextModal([](CDialog& d) { fw::uitest::ClickControl(&d, IDCANCEL); });
    CZelDoc doc;
    EXPECT_FALSE(doc.OnOpenDocument(env.Write("three.mid", DialogEnv::ThreeChannels()).c_str()));
    EXPECT_EQ(doc.lastReadCode, 1);
}

TEST(MidiImportDialog, UncheckingEveryRowDisablesOk) {
    DialogEnv env;
    bool okWhileNone = true, okAgain = false;
    fw::uitest::OnNextModal([&](CDialog& d) {
        auto& dlg = static_cast<CImportDlg&>(d);
        for (int r = 0; r < 3; ++r) DialogEnv::ClickCell(dlg, r, 0, false);
        fw::uitest::Call([&] { okWhileNone = dlg.GetDlgItem(IDOK)->IsWindowEnabled(); });
        DialogEnv::ClickCell(dlg, 1, 0, false);
        fw::uitest::Call([&] { okAgain = dlg.GetDlgItem(IDOK)->IsWindowEnabled(); });
        fw::uitest::ClickControl(&d, IDCANCEL);
    });
    CZelDoc doc;
    doc.OnOpenDocument(env.Write("three.mid", DialogEnv::ThreeChannels()).c_str());
    EXPECT_FALSE(okWhileNone);
    EXPECT_TRUE(okAgain);
}

TEST(MidiImportDialog, AltClickOnTheFirstClefSetsEveryRow) {
    DialogEnv env;
    std::vector<int> clefs;
    fw::uitest::OnNextModal([&](CDialog& d) {
        auto& dlg = static_cast<CImportDlg&>(d);
        DialogEnv::ClickCell(dlg, 0, 2, true);
        fw::uitest::Call([&] {
            for (const auto& r : dlg.settings.rows) clefs.push_back(r.clefChoice);
        });
        fw::uitest::ClickControl(&d, IDCANCEL);
    });
    CZelDoc doc;
    doc.OnOpenDocument(env.Write("three.mid", DialogEnv::ThreeChannels()).c_str());
    EXPECT_EQ(clefs, (std::vector<int>{1, 1, 1}));
}

TEST(MidiImportDialog, MapChannelsRebuildsTheRows) {
    DialogEnv env;
    std::size_t before = 0, after = 0;
    fw::uitest::OnNextModal([&](CDialog& d) {
        auto& dlg = static_cast<CImportDlg&>(d);
        fw::uitest::Call([&] { before = dlg.settings.rows.size(); });
        fw::uitest::ClickControl(&d, CImportDlg::kMapChannels);
        fw::uitest::Call([&] { after = dlg.settings.rows.size(); });
        fw::uitest::ClickControl(&d, IDCANCEL);
    });
    CZelDoc doc;
    doc.OnOpenDocument(env.Write("three.mid", DialogEnv::ThreeChannels()).c_str());
    EXPECT_EQ(before, 3u);  // format 0: one row per channel
    EXPECT_EQ(after, 1u);   // one row for the track
}

// --- export ---------------------------------------------------------------------------------------

struct ExportEnv : Env {
    std::unique_ptr<CZelDoc> doc;
    ExportEnv() {
        doc = std::make_unique<CZelDoc>();
        NewScoreSettings settings;
        settings.arrangement = 2;  // voice and piano: three tracks
        EXPECT_TRUE(BuildNewScore(*doc->GetScore(), settings));
        doc->MakeCurrent();
    }
    Bytes Export() {
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(ExportMidiBytes(*doc, &bytes), 0);
        return bytes;
    }
    static int TrackCount(const Bytes& b) { return b.size() >= 12 ? b[10] << 8 | b[11] : -1; }
    static bool Holds(const Bytes& b, const Bytes& part) {
        return std::search(b.begin(), b.end(), part.begin(), part.end()) != b.end();
    }
};

TEST(MidiExport, EveryPlayingTrackFollowsTheConductorTrack) {
    ExportEnv env;
    const Bytes b = env.Export();
    ASSERT_GE(b.size(), 26u);
    EXPECT_EQ(ExportEnv::TrackCount(b), 4);
    EXPECT_EQ(Bytes(b.begin() + 22, b.begin() + 25), (Bytes{0x00, 0xFF, 0x03}));
    // No port set: no instrument name; a score in C: no key signature.
    EXPECT_FALSE(ExportEnv::Holds(b, {0xFF, 0x04}));
    EXPECT_FALSE(ExportEnv::Holds(b, {0xFF, 0x59}));
    // Every track ends with its end event.
    int ends = 0;
    for (std::size_t k = 0; k + 2 < b.size(); ++k) ends += b[k] == 0xFF && b[k + 1] == 0x2F && b[k + 2] == 0x00;
    EXPECT_EQ(ends, 4);
}

// Texts come back as they went out: a file with a title, a track name in Chinese and a lyric
// "Hel-lo world" is imported, exported and imported again. Names and titles are written in the
// program's code page (GBK: 声音 = C9 F9 D2 F4), so the second import names the same; a
// syllable a hyphen follows is written without the space that ends a word ("Hel", then "lo ").
TEST(MidiExport, ExportedTextsReadBack) {
    const Bytes title = {0xB3, 0xBF, 0xB8, 0xE8};                   // 晨歌
    const Bytes name = {0xC9, 0xF9, 0xD2, 0xF4, 0x20, 0x32};        // 声音 2
    auto meta = [](int tick, int type, const Bytes& text) {
        Bytes b = {0xFF, std::uint8_t(type), std::uint8_t(text.size())};
        b.insert(b.end(), text.begin(), text.end());
        return Ev{tick, b};
    };
    std::vector<Ev> words = {meta(0, 3, name), Meta(0, 5, "Hel"), Meta(480, 5, "lo "), Meta(960, 5, "world ")};
    Note(words, 0, 480, 60);
    Note(words, 480, 480, 62);
    Note(words, 960, 960, 64);
    Env env;
    auto texts = [](CZelDoc& doc) {
        CScore& s = *doc.GetScore();
        std::string flags, syllables;
        for (int b = 0; b < s.GetBarCount(); ++b)
            for (CBarItem* i : ItemsOf(s, 0, b, CLyric::kTypeCode)) {
                auto* l = static_cast<CLyric*>(i);
                syllables += std::string(l->GetText()) + "|";
                flags += l->HasHyphen() ? 'h' : '.';
            }
        char staff[256] = {};
        s.GetTrack(0)->GetName(staff, false);
        std::string heading;
        for (const TitleBlock& block : doc.titles)
            if (block.kind == TitleBlock::kTitle) heading = block.lines[0].text;
        return std::vector<std::string>{heading, staff, syllables, flags};
    };
    const std::vector<std::string> expected = {std::string(title.begin(), title.end()), std::string(name.begin(), name.end()),
                                               "Hel|lo|world|", "h.."};
    CZelDoc first;
    ASSERT_TRUE(first.OnOpenDocument(env.Write("song.mid", Smf(1, {Track({meta(0, 3, title)}), Track(words)})).c_str()))
        << first.lastReadCode;
    EXPECT_EQ(texts(first), expected);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ExportMidiBytes(first, &bytes), 0);
    Bytes titleEvent = {0xFF, 0x03, 0x04};
    titleEvent.insert(titleEvent.end(), title.begin(), title.end());
    Bytes nameEvent = {0xFF, 0x03, 0x06};
    nameEvent.insert(nameEvent.end(), name.begin(), name.end());
    EXPECT_TRUE(ExportEnv::Holds(bytes, titleEvent));
    EXPECT_TRUE(ExportEnv::Holds(bytes, nameEvent));
    EXPECT_TRUE(ExportEnv::Holds(bytes, {0xFF, 0x05, 0x03, 'H', 'e', 'l'}));
    EXPECT_TRUE(ExportEnv::Holds(bytes, {0xFF, 0x05, 0x03, 'l', 'o', ' '}));
    EXPECT_TRUE(ExportEnv::Holds(bytes, {0xFF, 0x05, 0x06, 'w', 'o', 'r', 'l', 'd', ' '}));
    CZelDoc second;
    ASSERT_TRUE(second.OnOpenDocument(env.Write("again.mid", bytes).c_str())) << second.lastReadCode;
    EXPECT_EQ(texts(second), expected);
    // Without a sequence name the title is the file's name (paths are in the program's code
    // page too).
    CZelDoc named;
    ASSERT_TRUE(named.OnOpenDocument(fw::FromUtf8(env.Write("声音.mid", Smf(1, {Track({}), Track(words)}))).c_str()))
        << named.lastReadCode << " " << named.lastReadDetail;
    EXPECT_EQ(texts(named)[0], "\xC9\xF9\xD2\xF4");
}

TEST(MidiExport, MutedTracksAreLeftOutAndASoloTrackStandsAlone) {
    ExportEnv env;
    CScore& s = *env.doc->GetScore();
    for (int t = 0; t < 3; ++t)
        for (int v = 0; v < 8; ++v) s.GetTrack(t)->SetMuted(v, true);
    EXPECT_EQ(ExportEnv::TrackCount(env.Export()), 1);
    for (int t = 0; t < 3; ++t)
        for (int v = 0; v < 8; ++v) s.GetTrack(t)->SetMuted(v, false);
    s.GetTrack(1)->SetSolo(0, true);
    EXPECT_EQ(ExportEnv::TrackCount(env.Export()), 2);
}

TEST(MidiExport, ATempoMarkAtABarsStartReplacesTheBarsTempo) {
    ExportEnv env;
    CScore& s = *env.doc->GetScore();
    alignas(8) std::uint8_t buffer[128] = {};
    CTempo* mark = MakeTempoItem(buffer, 6000);
    ASSERT_NE(mark, nullptr);
    mark->SetTimeField(0);
    ASSERT_NE(s.GetBar(0)->AddItem(mark), nullptr);
    const Bytes b = env.Export();
    // One set-tempo event at tick 0, the mark's (60 per minute: 0F 42 40); none of the bar's own.
    int tempi = 0;
    for (std::size_t k = 0; k + 2 < b.size(); ++k) tempi += b[k] == 0xFF && b[k + 1] == 0x51 && b[k + 2] == 0x03;
    EXPECT_TRUE(ExportEnv::Holds(b, {0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}));
    EXPECT_EQ(tempi, s.GetBar(1)->GetTempo() == 6000 ? 1 : 2);
}

TEST(MidiExport, ExportedFilesReadBackTrackByTrack) {
    ExportEnv env;
    const std::string path = env.dir.path() + "/round.mid";
    ASSERT_EQ(ExportMidiFileTo(*env.doc, path), 0);
    std::string text;
    ASSERT_TRUE(fw::ReadWholeFile(path, text));
    CMidiFile f;
    f.Attach(Bytes(text.begin(), text.end()));
    SmfHeader h;
    ASSERT_EQ(f.ReadHeader(&h), 0);
    ASSERT_EQ(h.trackCount, 4);
    // The conductor track's tempo is the first bar's.
    SmfEvent e;
    ASSERT_TRUE(f.SeekTrack(0, &e));
    int tempo = 0;
    while (f.ReadEvent(&e))
        if (e.metaType == 0x51 && e.length == 3) tempo = e.data[0] << 16 | e.data[1] << 8 | e.data[2];
    EXPECT_EQ(tempo, int(600000000 / TempoToQuarterTempo(env.doc->GetScore()->GetBar(0)->GetTempo(), 3, false)) * 10);
    for (int t = 1; t < 4; ++t) EXPECT_TRUE(f.SeekTrack(t, &e)) << t;
}

TEST(MidiExport, AFailedWriteLeavesNoFileAndGivesTheError) {
    ExportEnv env;
    EXPECT_NE(ExportMidiFileTo(*env.doc, env.dir.path() + "/missing/folder/x.mid"), 0);
}

}  // namespace

namespace {

// A score exported and imported again keeps its notes: the pitches, the bars, the places and
// the values of a plain part (four quarters, then a half and two quarters).
TEST(MidiExport, AScoreExportedAndImportedAgainKeepsItsNotes) {
    Env env;
    std::vector<Ev> e = {{0, {0xC0, 0}}};
    const int pitches[] = {60, 62, 64, 65};
    for (int k = 0; k < 4; ++k) Note(e, k * 480, 480, pitches[k]);
    Note(e, 1920, 960, 67);
    Note(e, 2880, 480, 69);
    Note(e, 3360, 480, 71);
    CZelDoc first;
    ASSERT_TRUE(first.OnOpenDocument(env.Write("plain.mid", Smf(1, {Track({}), Track(e)})).c_str()));
    const auto before = NotesOf(*first.GetScore(), 0);
    ASSERT_EQ(before.size(), 7u);
    const std::string path = env.dir.path() + "/again.mid";
    ASSERT_EQ(ExportMidiFileTo(first, path), 0);
    CZelDoc second;
    ASSERT_TRUE(second.OnOpenDocument(path.c_str())) << second.lastReadCode;
    const auto after = NotesOf(*second.GetScore(), 0);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < after.size(); ++k) {
        EXPECT_EQ(after[k].bar, before[k].bar) << k;
        EXPECT_EQ(after[k].time, before[k].time) << k;
        EXPECT_EQ(after[k].pitch, before[k].pitch) << k;
        EXPECT_EQ(after[k].length, before[k].length) << k;
    }
    EXPECT_EQ(after[4].bar, 1);
    EXPECT_EQ(after[4].pitch, 67);
    EXPECT_EQ(after[4].length, 960);
}

}  // namespace

// --- what the tracks carry besides notes -------------------------------------------------------------

namespace {

using namespace midiimporttest;

struct SyllableCase {
    std::vector<std::string> texts;
    bool karaoke;
    std::vector<std::string> shown;
    std::string hyphens, extenders;  // one letter per syllable: y or n
};

TEST(MidiImport, LyricEventsBecomeSyllablesWithHyphensAndExtenders) {
    const SyllableCase cases[] = {
        // No trailing space: the word goes on; a space ends it.
        {{"Hel", "lo ", "world "}, false, {"Hel", "lo", "world"}, "ynn", "nnn"},
        // "_" holds the syllable; an empty lyric holds the one before.
        {{"long_", "way", ""}, false, {"long", "way"}, "nn", "yy"},
        // A leading space, "\\" or "/" ends the word before and is dropped.
        {{"Hel", " lo", "\\new", "/line"}, false, {"Hel", "lo", "new", "line"}, "nnny", "nnnn"},
        // A carriage return starts nothing; in a karaoke file neither does "@"; inner spaces
        // end the text.
        {{"\rx", "@T", "two words "}, true, {"two"}, "n", "n"},
        {{"@T", "keep"}, false, {"@T", "keep"}, "yy", "nn"},
    };
    for (const SyllableCase& c : cases) {
        std::vector<MidiSyllable> out;
        for (const std::string& t : c.texts) AddMidiSyllable(out, t, 0, 0, c.karaoke, false);
        std::vector<std::string> shown;
        std::string hyphens, extenders;
        for (const MidiSyllable& s : out) {
            shown.push_back(s.text);
            hyphens += s.wordContinues ? 'y' : 'n';
            extenders += s.extender ? 'y' : 'n';
        }
        EXPECT_EQ(shown, c.shown) << c.texts[0];
        EXPECT_EQ(hyphens, c.hyphens) << c.texts[0];
        EXPECT_EQ(extenders, c.extenders) << c.texts[0];
    }
    // In a karaoke file a text without a trailing space followed by the bytes 0x89 0x00 holds.
    std::vector<MidiSyllable> held;
    AddMidiSyllable(held, "sun", 0, 0, true, true);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].extender);
}

TEST(MidiImport, AKaraokeFilePutsItsSyllablesUnderTheNotesWithTheirLyricLine) {
    Env env;
    std::vector<Ev> words = {Meta(0, 1, "@KMIDI KARAOKE FILE"), Meta(0, 3, "Words"), Meta(0, 1, "@TTitle"),
                             Meta(0, 1, "\\Hel"), Meta(480, 1, "lo"), Meta(960, 1, " world ")};
    Note(words, 0, 480, 60);
    Note(words, 480, 480, 62);
    Note(words, 960, 960, 64);
    // The last syllable, "sun" without a space, is followed by a delta of 0x89 0x00: held.
    Bytes t = Track(words);
    const Bytes sun = {0xFF, 0x01, 0x03, 's', 'u', 'n'};
    Bytes tail = {0x00};
    tail.insert(tail.end(), sun.begin(), sun.end());
    tail.insert(tail.end(), {0x89, 0x00, 0xFF, 0x01, 0x00});
    // Put the two events before the end of track (the chunk's last 4 bytes) and fix the length.
    t.insert(t.end() - 4, tail.begin(), tail.end());
    const std::uint32_t n = std::uint32_t(t.size() - 8);
    t[4] = std::uint8_t(n >> 24), t[5] = std::uint8_t(n >> 16), t[6] = std::uint8_t(n >> 8), t[7] = std::uint8_t(n);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("song.kar", Smf(1, {Track({}), t})).c_str())) << doc.lastReadCode;
    CScore& s = *doc.GetScore();
    std::vector<std::string> texts;
    std::vector<int> times;
    std::string flags;
    for (int b = 0; b < s.GetBarCount(); ++b)
        for (CBarItem* i : ItemsOf(s, 0, b, CLyric::kTypeCode)) {
            auto* l = static_cast<CLyric*>(i);
            texts.push_back(l->GetText());
            times.push_back(b * 1920 + i->TimeField());
            flags += l->HasHyphen() ? 'h' : l->HasExtender() ? 'e' : '.';
        }
    EXPECT_EQ(texts, (std::vector<std::string>{"Hel", "lo", "world", "sun"}));
    EXPECT_EQ(flags, "h..e");
    // Each under its note.
    EXPECT_EQ(times, (std::vector<int>{0, 480, 960, 1920}));
    // The line: pieces between spaces and hyphens, each hyphen a piece of its own.
    CLyricArray* lines = s.GetLyricArray();
    ASSERT_EQ(lines->GetCount(), 1);
    auto* line = static_cast<CLyricLine*>(lines->GetItem(0));
    ASSERT_TRUE(line->CheckLayout());
    EXPECT_EQ(std::string(line->GetText()), "Hel-lo world sun");
    ASSERT_EQ(line->GetEntryCount(), 5);
    EXPECT_EQ(line->GetEntry(1)[5] & 3, 2);  // the hyphen
    EXPECT_EQ(line->EntryOffset(2), 4);
    EXPECT_EQ(line->EntryLength(2), 2);
    // The karaoke header texts name nothing and make no text items.
    EXPECT_TRUE(ItemsOf(s, 0, 0, CText::kTypeCode).empty());
}

TEST(MidiImport, MarkersTextsControllersPressureAndBendBecomeItems) {
    Env env;
    std::vector<Ev> c = {Meta(1920, 6, "Verse")};
    std::vector<Ev> e = {{0, {0xC0, 40}},         {0, {0xB0, 7, 100}},     {0, {0xB0, 10, 32}},
                         {240, {0xB0, 1, 64}},    {480, {0xE0, 0x00, 0x50}}, {720, {0xD0, 70}},
                         {960, {0xA0, 60, 30}},   Meta(480, 1, "dolce"),   {2880, {0xC0, 41}}};
    Note(e, 0, 1920, 60);
    Note(e, 1920, 960, 62);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("items.mid", Smf(1, {Track(c), Track(e)})).c_str())) << doc.lastReadCode;
    CScore& s = *doc.GetScore();
    CTrack* t = s.GetTrack(0);
    // Volume and pan at tick 0 and the first program set the voice; they make no items.
    EXPECT_EQ(t->GetVoiceVolume(0), 100);
    EXPECT_EQ(t->GetVoicePan(0), 32 - 64);
    const auto controllers = ItemsOf(s, 0, 0, CData::kController);
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_EQ(controllers[0]->TimeField(), 240);
    EXPECT_EQ(static_cast<CData*>(controllers[0])->GetDataByte1(), 1);
    EXPECT_EQ(static_cast<CData*>(controllers[0])->GetDataByte2(), 64);
    const auto bends = ItemsOf(s, 0, 0, CData::kPitchBend);
    ASSERT_EQ(bends.size(), 1u);
    EXPECT_EQ(static_cast<CData*>(bends[0])->GetDataByte2(), 0x50);
    EXPECT_EQ(ItemsOf(s, 0, 0, CData::kChannelPressure).size(), 1u);
    EXPECT_EQ(ItemsOf(s, 0, 0, CData::kKeyAftertouch).size(), 1u);
    // A text event in a format 1 track: a bar text at its time; the conductor's marker: a staff
    // text in the first staff.
    const auto texts = ItemsOf(s, 0, 0, CText::kTypeCode);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::string(static_cast<CText*>(texts[0])->GetText()), "dolce");
    EXPECT_EQ(static_cast<CText*>(texts[0])->GetKind(), CText::kBarText);
    const auto markers = ItemsOf(s, 0, 1, CText::kTypeCode);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(std::string(static_cast<CText*>(markers[0])->GetText()), "Verse");
    EXPECT_EQ(static_cast<CText*>(markers[0])->GetKind(), CText::kStaffText);
    // A later program: a patch-change expression at its time, playing the program.
    const auto patches = ItemsOf(s, 0, 1, CExpression::kType);
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0]->TimeField(), 960);
    const auto* x = CExpression::Of(patches[0]);
    EXPECT_EQ(x->GetKind(), CExpression::kPatchKind);
    EXPECT_EQ(x->GetPlayByte(0), 41);
    EXPECT_FALSE(x->GetDisplayText().empty());
}

TEST(MidiImport, VolumeBecomesModulationWhenAsked) {
    Env env;
    std::vector<Ev> e = {{240, {0xB0, 7, 90}}};
    Note(e, 0, 480, 60);
    g_midiImport.optionsDialog = [](MidiImportSettings& s) {
        for (auto& r : s.rows) r.volumeToModulation = 1;
        return true;
    };
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("vol.mid", Smf(1, {Track({}), Track(e)})).c_str()));
    const auto data = ItemsOf(*doc.GetScore(), 0, 0, CData::kController);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(static_cast<CData*>(data[0])->GetDataByte1(), 1);
    EXPECT_EQ(static_cast<CData*>(data[0])->GetDataByte2(), 90);
}

TEST(MidiImport, ASplitPianoIsBracedAndItsPedalBecomesPedalSymbols) {
    Env env;
    std::vector<Ev> e = {{0, {0xC0, 0}}, {0, {0xB0, 64, 127}}, {960, {0xB0, 64, 0}}};
    Note(e, 0, 480, 36);
    Note(e, 480, 480, 79);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("pedal.mid", Smf(1, {Track({}), Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 2);
    // Under the pair's lower staff.
    EXPECT_TRUE(ItemsOf(s, 0, 0, CSymbol::kTypeCode).empty());
    const auto pedals = ItemsOf(s, 1, 0, CSymbol::kTypeCode);
    ASSERT_EQ(pedals.size(), 2u);
    EXPECT_EQ(static_cast<CSymbol*>(pedals[0])->GetCharacter(), 0xD0);
    EXPECT_EQ(static_cast<CSymbol*>(pedals[1])->GetCharacter(), 0xD1);
    EXPECT_EQ(pedals[1]->TimeField(), 960);
    // They play the sustain pedal; no controller items besides.
    EXPECT_EQ(static_cast<CSymbol*>(pedals[0])->GetController(), 64);
    EXPECT_TRUE(ItemsOf(s, 0, 0, CData::kController).empty());
    for (int l = 0; l < s.GetLineCount(); ++l) {
        CStaff* top = s.GetLine(l)->GetStaff(0);
        EXPECT_EQ(top->GetBracketKind(0), 1) << l;
        EXPECT_EQ(top->GetBracketSpan(0), 1) << l;
    }
}

// A part played by the sample player (its track's port named by the instrument-name event)
// slurs each pedal region of a voice: from the note the pedal catches to the last note before it
// comes up, in the bar of the pedal going down, its notes marked; a rest closes a region
// unslurred. The same part on another port keeps its pedal symbols alone.
TEST(MidiImport, ASamplePlayersPedalRegionsBecomeSlurs) {
    Env env;
    CDevices ports;
    for (auto [id, name] : {std::pair{0, "Out A"}, std::pair{1000, "Sample Studio 1"}}) {
        DeviceRecord r{};
        r.id = std::int16_t(id);
        std::snprintf(r.name, sizeof r.name, "%s", name);
        ports.Add(r);
    }
    SetMidiOutPorts(&ports);
    VSTDeviceDefs defs;
    defs.ReadText(R"(<Device name="Studio Orchestra"><Instruments><Instrument name="Piano"/></Instruments></Device>)",
                  "", nullptr);
    SetVSTDeviceDefs(&defs);
    g_midiImport.optionsDialog = [](MidiImportSettings& s) {
        s.rows[0].pedalMarks = 1;
        return true;
    };
    auto pedal = [](int tick, bool down) { return Ev{tick, {0xB0, 64, std::uint8_t(down ? 127 : 0)}}; };
    std::vector<Ev> e = {{0, {0xC0, 0}}};
    // Bar 0: one region over four notes. Bar 1: a rest inside the region. Bars 2-3: a region
    // across the bar line.
    e.insert(e.end(), {pedal(0, true), pedal(1900, false), pedal(1920, true), pedal(3500, false), pedal(4800, true),
                       pedal(6160, false)});
    for (int k = 0; k < 4; ++k) Note(e, k * 480, 480, 60 + k);
    Note(e, 1920, 480, 64);
    Note(e, 2880, 480, 65);
    Note(e, 4800, 480, 62);
    Note(e, 5280, 480, 64);
    Note(e, 5760, 480, 65);
    for (const bool sampled : {true, false}) {
        SCOPED_TRACE(sampled ? "on the sample player" : "on another port");
        std::vector<Ev> events = e;
        events.push_back(Meta(0, 4, sampled ? "Sample Studio 1" : "Out A"));
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("pedal.mid", Smf(1, {Track({}), Track(events)})).c_str()))
            << doc.lastReadCode;
        CScore& s = *doc.GetScore();
        ASSERT_EQ(s.GetTrackCount(), 1);
        EXPECT_EQ(s.GetTrack(0)->GetDevice() == 1000, sampled);
        ASSERT_EQ(ItemsOf(s, 0, 0, CSymbol::kTypeCode).size(), 2u) << "the pedal symbols stay";
        if (!sampled) {
            for (int b = 0; b < s.GetBarCount(); ++b) EXPECT_TRUE(ItemsOf(s, 0, b, CSlur::kType).empty()) << b;
            continue;
        }
        EXPECT_TRUE(ItemsOf(s, 0, 1, CSlur::kType).empty()) << "a rest closes the region";
        EXPECT_TRUE(ItemsOf(s, 0, 3, CSlur::kType).empty());
        auto noteAt = [&](int bar, int time) -> CRawHead* {
            for (CBarItem* i : ItemsOf(s, 0, bar, 144))
                if (i->TimeField() == time) return static_cast<CRawHead*>(i);
            return nullptr;
        };
        const struct {
            int bar, time, bars, fromBar, fromTime, toBar, toTime;
        } slurs[] = {{0, 0, 0, 0, 0, 0, 1440}, {2, 960, 1, 2, 960, 3, 0}};
        for (const auto& c : slurs) {
            SCOPED_TRACE(c.bar);
            const auto found = ItemsOf(s, 0, c.bar, CSlur::kType);
            ASSERT_EQ(found.size(), 1u);
            auto* slur = static_cast<CSlur*>(static_cast<CScoreItem*>(found[0]));
            EXPECT_EQ(slur->TimeField(), c.time);
            EXPECT_EQ(slur->EndBarOffset(), c.bars);
            EXPECT_EQ(rec::Get<std::int16_t>(slur, CSlur::kControl1X), 256);
            EXPECT_EQ(rec::Get<std::int16_t>(slur, CSlur::kControl2X), 768);
            CRawHead* from = noteAt(c.fromBar, c.fromTime);
            CRawHead* to = noteAt(c.toBar, c.toTime);
            ASSERT_TRUE(from && to);
            EXPECT_TRUE(from->HasSlurStart());
            EXPECT_TRUE(to->HasSlurEnd());
            EXPECT_EQ(slur->PositionField(), from->PositionField());
        }
        CRawHead* inside = noteAt(0, 480);
        ASSERT_NE(inside, nullptr);
        EXPECT_FALSE(inside->HasSlurStart() || inside->HasSlurEnd());
    }
    SetVSTDeviceDefs(nullptr);
    SetMidiOutPorts(nullptr);
}

TEST(MidiImport, ADrumPartGetsItsDrumMapStemsAndRange) {
    Env env;
    std::vector<Ev> e;
    for (int k = 0; k < 4; ++k) {
        Note(e, k * 480, 240, 36, 9);
        Note(e, k * 480 + 240, 240, 42, 9);
    }
    Note(e, 960, 480, 38, 9);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("drums.mid", Smf(0, {Track(e)})).c_str())) << doc.lastReadCode;
    CTrack* t = doc.GetScore()->GetTrack(0);
    ASSERT_TRUE(t->IsPercussionStaff());
    // The keys played, highest first.
    EXPECT_EQ(t->GetDrumKey(0), 42);
    EXPECT_EQ(t->GetDrumKey(1), 38);
    EXPECT_EQ(t->GetDrumKey(2), 36);
    EXPECT_EQ(t->GetDrumKey(3), 0);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(t->GetVoiceStem(v), 1) << v;
    EXPECT_EQ(t->GetHighRange(), 127);
    EXPECT_EQ(t->GetLowRange(), 0);
    // Transcribed: every drum note is there.
    int heads = 0;
    for (const Placed& p : NotesOf(*doc.GetScore(), 0)) heads += p.pitch == 36 || p.pitch == 38 || p.pitch == 42;
    EXPECT_EQ(heads, 9);
}

TEST(MidiImport, ADrumPartShowsItsTimeAndKeySwitchesOnEveryStaff) {
    Env env;
    std::vector<Ev> e;
    Note(e, 0, 240, 36, 9);
    Note(e, 0, 240, 60, 0);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("drumshow.mid", Smf(0, {Track(e)})).c_str())) << doc.lastReadCode;
    CScore& score = *doc.GetScore();
    ASSERT_EQ(score.GetTrackCount(), 2);
    // The pitched staff keeps a new track's switches; the drum staff has time and key on, and
    // every system's staff shows what its track's switches say.
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        CTrack* track = score.GetTrack(t);
        const bool drums = track->IsPercussionStaff();
        EXPECT_EQ(drums, t == 1);
        if (drums) { EXPECT_EQ(track->GetDisplaySwitches() & 0x0C, 0x0C); }
        for (int s = 0; s < score.GetLineCount(); ++s) {
            const CStaff* staff = score.GetLine(s)->GetStaff(t);
            ASSERT_NE(staff, nullptr);
            EXPECT_EQ((staff->GetDisplay() & CStaff::kMeterShownBit) != 0, (track->GetDisplaySwitches() & 0x04) != 0);
            EXPECT_EQ((staff->GetDisplay() & CStaff::kKeyShownBit) != 0, (track->GetDisplaySwitches() & 0x08) != 0);
        }
    }
}

TEST(MidiImport, AStaffTakesItsShortNameFromTheInstrumentLibraryElseFromItsTrackName) {
    Env env;
    CInstLib library;
    InstrumentDef flute{};
    std::snprintf(flute.name, sizeof flute.name, "%s", "Alto Flute");
    std::snprintf(flute.abbreviation, sizeof flute.abbreviation, "%s", "A. Fl.");
    ASSERT_NE(library.AddItem(&flute), nullptr);
    fw::ScopedGlobal<CInstLib*> scopedLibrary(g_libraries.instLib, &library);
    struct Case {
        const char* trackName;
        const char* fullName;
        const char* shortName;
    };
    const Case cases[] = {
        {"Alto Flute", "Alto Flute", "A. Fl."},  // the library's instrument of that name
        {"Oboe", "Oboe", "Oboe"},                // none: the track name, as the file gives it
        {"", "", ""},                            // unnamed: no short name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trackName);
        std::vector<Ev> e;
        if (c.trackName[0]) e.push_back(Meta(0, 3, c.trackName));
        Note(e, 0, 480, 72);
        CZelDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(env.Write("named.mid", Smf(1, {Track({}), Track(e)})).c_str())) << doc.lastReadCode;
        const CTrack* track = doc.GetScore()->GetTrack(0);
        if (c.fullName[0]) { EXPECT_STREQ(track->GetFullName(), c.fullName); }
        EXPECT_STREQ(track->GetAbbreviation(), c.shortName);
    }
}

// Output ports for the import's tracks: port 1, named by the instrument definitions.
class OneOutput : public CDevices {
public:
    OneOutput() {
        DeviceRecord r{};
        r.id = 1;
        r.handle = 1;
        std::snprintf(r.name, sizeof r.name, "Synth A");
        Add(r);
    }
};

TEST(MidiImport, EveryProgramOfATrackIsEnteredAsUsedInTheScoresPatchList) {
    Env env;
    OneOutput outputs;
    CDevices* saved = GetMidiOutPorts();
    SetMidiOutPorts(&outputs);
    struct Restore {
        CDevices* ports;
        ~Restore() { SetMidiOutPorts(ports); }
    } restore{saved};
    testsupport::Definitions definitions;
    // Program 5 at the start, program 7 in bar 1 (a patch-change expression).
    std::vector<Ev> e = {{0, {0xC2, 5}}, {1920, {0xC2, 7}}};
    Note(e, 0, 480, 72, 2);
    Note(e, 1920, 480, 72, 2);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("patches.mid", Smf(1, {Track({}), Track(e)})).c_str())) << doc.lastReadCode;
    CScore& score = *doc.GetScore();
    ASSERT_EQ(score.GetTrack(0)->GetDevice(), 1);
    std::vector<std::pair<int, int>> used;  // (channel, program) of each entry on port 1
    CPatchArray* patches = score.GetPatchArray();
    for (int i = 0; i < patches->GetCount(); ++i) {
        const auto* entry = static_cast<const std::uint8_t*>(patches->GetAt(i));
        if (rec::Get<std::int16_t>(entry, CPatchArray::kPortOffset) != 1) continue;
        used.emplace_back(entry[CPatchArray::kChannelOffset], rec::Get<std::uint16_t>(entry, 0) & 0xFF);
    }
    EXPECT_NE(std::find(used.begin(), used.end(), std::pair{2, 5}), used.end());
    EXPECT_NE(std::find(used.begin(), used.end(), std::pair{2, 7}), used.end());
}

TEST(MidiImport, ANoteIsJoinedWithTheRestAfterItWhereTheirSumIsAValueThatFits) {
    Env env;
    CZelDoc doc;
    CScore score(&doc);
    ASSERT_TRUE(score.BuildSkeleton(1, 1));
    score.Reindex();
    struct Case {
        int noteCode, restCode, time;  // value codes: 3 quarter, 4 eighth
        bool joined;
        int code, dots;  // the note's value afterwards
    };
    const Case cases[] = {
        {4, 4, 0, true, 3, 0},    // two eighths: a quarter on the beat
        {4, 4, 240, true, 3, 0},  // ... on a multiple of its half
        {4, 4, 120, false, 4, 0}, // ... but not off it
        {3, 4, 0, true, 3, 1},    // a quarter and an eighth: a dotted quarter
        {4, 3, 0, true, 3, 1},    // the rest the longer: its dotted value
        {3, 4, 120, false, 3, 0}, // a dotted quarter that neither starts nor ends well
        {3, 4, 240, true, 3, 1},  // ... ending on a half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noteCode << "+" << c.restCode << " at " << c.time);
        CTrkBar* tb = score.GetTrkBar(0, 0);
        tb->SetCurrent();
        // Items are made in time order: the rest's insertion may move the note's record.
        const int noteLength = notesize::GetValueTicks(c.noteCode);
        CBarItem* made = tb->NewItem(entry::kNoteType, c.time);
        ASSERT_NE(made, nullptr);
        entry::PutByte(made, entry::kValue, std::uint8_t(c.noteCode << 4));
        entry::PutByte(made, entry::kHeadCount, 1);
        ASSERT_NE(tb->NewItem(entry::kRestType, c.time + noteLength), nullptr);
        CBarItem* note = nullptr;
        CBarItem* rest = nullptr;
        for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem()) {
            if (item->IsRemoved()) continue;
            if (item->TypeCode() == entry::kNoteType) note = item;
            if (item->TypeCode() == entry::kRestType) rest = item;
        }
        ASSERT_TRUE(note && rest);
        entry::PutByte(rest, entry::kValue, std::uint8_t(c.restCode << 4));
        EXPECT_EQ(JoinNoteWithNext(tb, note, rest), c.joined ? 1 : 0);
        EXPECT_EQ(rest->IsRemoved(), c.joined);
        EXPECT_EQ(entry::ValueCode(note), c.code);
        EXPECT_EQ(entry::Dots(note), c.dots);
        EXPECT_EQ(JoinNoteWithNext(tb, rest, note), 0);  // a rest is never joined with what follows
        note->MarkRemoved();
        if (!rest->IsRemoved()) rest->MarkRemoved();
    }
}

TEST(MidiImport, FormatZeroLyricsGoToTheFourthChannelsStaffElseTheFirst) {
    Env env;
    std::vector<Ev> e = {Meta(0, 5, "one "), Meta(480, 5, "two ")};
    Note(e, 0, 480, 60, 0);
    Note(e, 480, 480, 62, 0);
    Note(e, 0, 480, 48, 3);
    Note(e, 480, 480, 50, 3);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("f0.mid", Smf(0, {Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    ASSERT_EQ(s.GetTrackCount(), 2);
    EXPECT_TRUE(ItemsOf(s, 0, 0, CLyric::kTypeCode).empty());
    EXPECT_EQ(ItemsOf(s, 1, 0, CLyric::kTypeCode).size(), 2u);
    // Without a fourth channel the first staff takes them.
    std::vector<Ev> one = {Meta(0, 5, "solo ")};
    Note(one, 0, 480, 60, 1);
    CZelDoc single;
    ASSERT_TRUE(single.OnOpenDocument(env.Write("f1.mid", Smf(0, {Track(one)})).c_str()));
    EXPECT_EQ(ItemsOf(*single.GetScore(), 0, 0, CLyric::kTypeCode).size(), 1u);
}

TEST(MidiImport, KeyChangesAfterTheFirstBarComeFromTheConductorAndTheTracks) {
    Env env;
    // D major from bar 1 in the conductor track; the part itself goes to B flat in bar 2.
    std::vector<Ev> c = {{1920, {0xFF, 0x59, 0x02, 0x02, 0x00}}};
    std::vector<Ev> e = {{3840, {0xFF, 0x59, 0x02, 0xFE, 0x00}}};
    for (int b = 0; b < 3; ++b) Note(e, b * 1920, 1920, 62);
    CZelDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(env.Write("keys.mid", Smf(1, {Track(c), Track(e)})).c_str()));
    CScore& s = *doc.GetScore();
    EXPECT_TRUE(ItemsOf(s, 0, 0, CKeySig::kTypeCode).empty());
    const auto d = ItemsOf(s, 0, 1, CKeySig::kTypeCode);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(rec::Get<std::uint8_t>(d[0], 18), 9);  // two sharps
    const auto bflat = ItemsOf(s, 0, 2, CKeySig::kTypeCode);
    ASSERT_EQ(bflat.size(), 1u);
    EXPECT_EQ(rec::Get<std::uint8_t>(bflat[0], 18), 2);  // two flats
}

}  // namespace

namespace {

// A tempo expression in bar `bar` of track 0 at time 0: from `start` to `end` (tempo words),
// ending at the bar's end when they differ.
void AddTempoExpression(CScore& s, int bar, int start, int end) {
    alignas(8) std::uint8_t buffer[64] = {};
    auto* x = static_cast<CExpression*>(ConstructClass(CExpression::kType, buffer));
    ASSERT_NE(x, nullptr);
    x->Init(CExpression::kTempoKind, 0);
    x->SetTempi(start, end);
    x->SetEnd(0, start == end ? 0 : 1024);
    x->SetTimeField(0);
    CTrkBar* tb = s.GetTrkBar(0, bar);
    tb->SetCurrent();
    ASSERT_NE(tb->InsertCopy(x), nullptr);
}

TEST(MidiExport, TheTempoActionsOfExpressionsGoIntoTheConductorTrack) {
    ExportEnv env;
    CScore& s = *env.doc->GetScore();
    const int barTicks = s.GetBar(0)->GetLength();
    AddTempoExpression(s, 1, 6000, 6000);
    auto tempi = TempoEvents(env.Export());
    // 60 per minute at the start of bar 1 (1,000,000 us), after the first bar's own tempo.
    ASSERT_GE(tempi.size(), 2u);
    EXPECT_EQ(tempi[0].first, 0);
    EXPECT_EQ(tempi[1], (std::pair<int, int>{barTicks, 1000000}));
    // A ramp over the bar: a tempo every 120 ticks going down from 120 to 60 per minute.
    ExportEnv ramp;
    CScore& r = *ramp.doc->GetScore();
    AddTempoExpression(r, 0, 12000, 6000);
    tempi = TempoEvents(ramp.Export());
    ASSERT_GE(tempi.size(), std::size_t(barTicks / 120));
    EXPECT_EQ(tempi.front(), (std::pair<int, int>{0, 500000}));
    // Steps spread evenly over the span (the bar less a tick).
    EXPECT_EQ(tempi[1].first, (barTicks - 1) / ((barTicks - 1) / 120));
    for (std::size_t k = 1; k < tempi.size() && tempi[k].first < barTicks; ++k)
        EXPECT_GT(tempi[k].second, tempi[k - 1].second) << k;
}

TEST(MidiExport, ATrackShownTransposedWritesTheSoundingKey) {
    ExportEnv env;
    CScore& s = *env.doc->GetScore();
    // Track 0 has a transposition of -2 and shows F major (code 1): the file takes the key
    // moved back by the transposition.
    CTrack* t = s.GetTrack(0);
    t->SetTransposition(-2);
    t->SetTrackFlags(std::uint8_t(t->GetTrackFlags() | 0x08));
    for (int l = 0; l < s.GetLineCount(); ++l) s.GetLine(l)->GetStaff(0)->SetKey(1);
    const int code = CTheory::GetKeyDegreeStep(1, 2);
    ASSERT_NE(code, 1);
    const int sf = code <= 7 ? -code : code - 7;
    EXPECT_TRUE(ExportEnv::Holds(env.Export(), {0xFF, 0x59, 0x02, std::uint8_t(sf), 0x00}));
    // Without the transposed display the key shown is written as it stands.
    t->SetTrackFlags(std::uint8_t(t->GetTrackFlags() & ~0x08));
    EXPECT_TRUE(ExportEnv::Holds(env.Export(), {0xFF, 0x59, 0x02, 0xFF, 0x00}));
}

}  // namespace
