// The saved results of the commands over selected notes, for comparing two builds byte for byte:
// each score (the files named on the command line, then built scores of quarter notes and of
// mixed chords, accidentals, voices and rests) is opened as File Open opens it, and goes through
// Add Interval, Flip Direction, the drum palette's grace notes, the note-value palette's eighth,
// Delete, Cut, Move to the Track Below and the mark palette's arpeggio on selections of whole
// tracks and of spans, and Recalculate Layout, each followed
// by its undo and its redo, then through a key signature and a time signature from its middle bar
// and their undos, a span copied and pasted over a later place, and Rebar after the middle bar's
// meter is made a beat shorter, each with its undo and redo; last, on the score opened again,
// Notes to Raw Notes on a span and on whole tracks.
// After every step the score is saved to OUTDIR/NAME-STEP.zel.
//   bench_provecmds OUTDIR [FILE.zel ...]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchScore.h"
#include "edit/Commands.h"
#include "edit/KeySigTask.h"
#include "edit/MarkTasks.h"
#include "edit/MeterTask.h"
#include "edit/Transcriber.h"
#include "model/Bar.h"
#include "model/Meter.h"
#include "model/System.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Select.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/Note.h"
#include "notation/Rest.h"

namespace {

constexpr int kAddMark = 4007, kArpeggio = 30;

// The key signature's dialog answered with one sharp over every staff to the score's end.
class AnsweredKeySig : public CKeySigTask {
public:
    bool Prepare() override {
        first = std::int16_t(document->location.barIndex);
        last = std::int16_t(score->GetBarCount() - 1);
        g_edit.keySig.allStaves = 1;
        g_edit.keySig.chosenKey = 1;
        return true;
    }
};
// The time signature's dialog answered with its third preset to the score's end.
class AnsweredMeter : public CAddMeterTask {
protected:
    bool RunDialog(std::int16_t* range, int barCount, const Meter&) override {
        working.SetPreset(3, false);
        working.Update();
        range[1] = std::int16_t(barCount);
        return true;
    }
};

// Every bar of every track: by the bar's place, chords of two or three heads with accidentals,
// eighths, a second voice, or a rest between notes.
void FillMixed(CScore& score) {
    for (int t = 0; t < score.GetTrackCount(); ++t)
        for (int b = 0; b < score.GetBarCount(); ++b) {
            CTrkBar* tb = score.GetTrkBar(t, b);
            tb->SetCurrent();
            const int kind = (t * 5 + b) % 4;
            const int base = (t * 3 + b) % 9 - 4;
            const auto add = [&](int tick, int value, int heads, int voice, int duration) {
                auto* note = static_cast<CNote*>(tb->NewItem(CNote::kType, tick));
                if (!note) return;
                note->SetHeadCountField(1);
                if (heads > 1) note = static_cast<CNote*>(tb->ResizeNote(note, nullptr, heads - 1));
                if (!note) return;
                note->SetNoteValue(value);
                note->SetFlagsB(std::uint8_t((note->FlagsB() & ~(7 << CBarItem::kVoiceShift)) | (voice << CBarItem::kVoiceShift)));
                note->SetPositionField(std::int16_t(tick * 256 / 480));
                for (int h = 0; h < heads; ++h) {
                    const int position = base + 2 * h + (tick / 480 + h) % 3;
                    note->Head(h)->SetPosition(position);
                    note->Head(h)->SetPitch(64 + position + (h == 1 ? 1 : 0));
                    note->Head(h)->SetDuration(duration);
                    if ((b + h) % 3 == 0) {
                        note->Head(h)->SetAccidental(1 + (t + h) % 3);
                        note->Head(h)->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
                    }
                }
            };
            switch (kind) {
                case 0:
                    for (int q = 0; q < 4; ++q) add(q * 480, 3, 1 + q % 3, 0, 480);
                    break;
                case 1:
                    for (int e = 0; e < 8; ++e) add(e * 240, 4, 1 + e % 2, 0, 240);
                    break;
                case 2:
                    add(0, 2, 2, 0, 960);
                    add(960, 2, 1, 0, 960);
                    add(0, 1, 1, 1, 1920);
                    break;
                default:
                    add(0, 3, 3, 0, 480);
                    tb->NewItem(CRest::kType, 480);
                    add(960, 3, 1, 0, 480);
                    add(1440, 3, 2, 0, 480);
                    break;
            }
        }
}

struct Prover {
    std::string outDir;
    int saved = 0, failed = 0;

    void Save(CZelDoc& doc, const std::string& name, const std::string& step) {
        const std::string path = outDir + "/" + name + "-" + step + ".zel";
        if (doc.OnSaveDocument(path.c_str())) ++saved;
        else {
            ++failed;
            std::fprintf(stderr, "bench_provecmds: %s could not be saved\n", path.c_str());
        }
    }

    // The score after an edit, after its undo and after its redo, saved as STEP-edit, -undo, -redo.
    void SaveEditUndoRedo(CZelDoc& doc, const std::string& name, const std::string& step) {
        Save(doc, name, step + "-edit");
        doc.Undo();
        Save(doc, name, step + "-undo");
        doc.Redo();
        Save(doc, name, step + "-redo");
    }

    // Selects whole tracks (span < 0) or tracks t1..t2 over the bars b1..b2.
    static void Select(CZelDoc& doc, int t1, int t2, int b1, int b2) {
        CSelect* sel = doc.GetSelection();
        sel->score = doc.GetScore();
        sel->Reset();
        if (b1 < 0) sel->SelectTracks(t1, t2, false);
        else sel->SelectSpan(t1, b1, 0, t2, b2, 1024, true);
    }

    void Run(CZelDoc& doc, const std::string& name) {
        CScore* score = doc.GetScore();
        const int tracks = score->GetTrackCount(), bars = score->GetBarCount();
        const int lastTrack = tracks - 1, lastBar = bars - 1;
        const struct {
            int id;
            const char* step;
            int t1, t2, b1, b2;  // b1 < 0: whole tracks
        } commands[] = {
            {35016, "interval", 0, lastTrack, -1, -1},
            {35400, "flip", 0, lastTrack / 2, -1, -1},
            {2900, "grace", lastTrack / 2, lastTrack, bars / 4, lastBar},
            {1004, "eighths", 0, lastTrack, bars / 3, 2 * bars / 3},
            {35016, "interval2", lastTrack / 3, lastTrack, 0, bars / 2},
            {35400, "flip2", 0, lastTrack, -1, -1},
            {57632, "delete", 0, lastTrack / 2, bars / 2, lastBar},
            {57635, "cut", lastTrack / 2, lastTrack, 0, bars / 3},
            {35603, "movedown", 0, lastTrack, bars / 5, 3 * bars / 4},
            {4007, "arpeggio", lastTrack / 4, lastTrack, bars / 6, bars - 2},
            {35603, "movedown2", 0, lastTrack, -1, -1},
            {4007, "arpeggio2", 0, lastTrack, -1, -1},
            // Score > Recalculate Layout: every system and page laid out again (the selection
            // plays no part).
            {33011, "relayout", 0, 0, -1, -1},
        };
        for (const auto& c : commands) {
            Select(doc, c.t1, c.t2, c.b1, c.b2);
            if (c.id == kAddMark) {
                // The mark palette's button is the arpeggio.
                auto* task = new CAddMarkTask;
                task->Attach(&doc, kAddMark, kArpeggio);
                doc.DoTask(task);
            } else doc.OnCommandRange(c.id);
            SaveEditUndoRedo(doc, name, c.step);
        }
        for (const int id : {34005, 34006}) {
            doc.SetCurrentBar(score->GetBarCount() / 2, false);
            CCruise* task = id == 34005 ? static_cast<CCruise*>(new AnsweredKeySig) : new AnsweredMeter;
            task->Attach(&doc, id, id);
            doc.DoTask(task);
            SaveEditUndoRedo(doc, name, id == 34005 ? "keysig" : "meter");
        }
        // Edit > Copy of the first half of the tracks over the first quarter of the bars, pasted
        // at the middle track and bar.
        Select(doc, 0, lastTrack / 2, 0, bars / 4);
        doc.OnCommandRange(57634);
        doc.GetSelection()->Reset();
        doc.SetCurrentBar(bars / 2, false);
        doc.location.trackIndex = std::int16_t(lastTrack / 2);
        doc.location.time = 0;
        doc.location.voice = 0;
        doc.location.allVoices = 0;
        doc.location.insertionPlaced = 1;
        doc.OnCommandRange(57637);
        SaveEditUndoRedo(doc, name, "paste");
        // Measure > Rebar from the middle bar, its meter a beat shorter than its contents.
        const int middle = score->GetBarCount() / 2;
        if (Meter* meter = score->GetBar(middle)->GetMeter(); meter && meter->GetNumerator() > 1) {
            meter->SetNumerator(meter->GetNumerator() - 1);
            meter->Update();
            doc.SetCurrentBar(middle, false);
            doc.OnCommandRange(34010);
            SaveEditUndoRedo(doc, name, "rebar");
        }
    }

    // Notes to Raw Notes on a span of every track, then on whole tracks, of the score as opened.
    void RunNotesToRaw(CZelDoc& doc, const std::string& name) {
        const int lastTrack = doc.GetScore()->GetTrackCount() - 1, bars = doc.GetScore()->GetBarCount();
        Select(doc, 0, lastTrack, bars / 4, 3 * bars / 4);
        doc.OnCommandRange(35801);
        SaveEditUndoRedo(doc, name, "noteraw");
        Select(doc, 0, lastTrack, -1, -1);
        doc.OnCommandRange(35801);
        SaveEditUndoRedo(doc, name, "noteraw2");
    }

    void RunFile(const std::string& path, const std::string& name) {
        {
            CZelDoc doc;
            if (!doc.OnOpenDocument(path.c_str())) {
                ++failed;
                std::fprintf(stderr, "bench_provecmds: %s could not be opened\n", path.c_str());
                return;
            }
            doc.MakeCurrent();
            Run(doc, name);
        }
        // Opened again for the steps added last, so that the steps before save what they saved
        // before these were added.
        CZelDoc again;
        if (!again.OnOpenDocument(path.c_str())) return;
        again.MakeCurrent();
        RunNotesToRaw(again, name);
    }

    // A score built of the given size and filled, saved and opened from its file.
    void RunBuilt(int tracks, int bars, bool mixed, const std::string& name) {
        const std::string path = outDir + "/" + name + "-built.zel";
        {
            CZelDoc built;
            CScore* score = built.GetScore();
            built.MakeCurrent();
            score->BuildSkeleton(bars, tracks);
            score->Reindex();
            if (mixed) FillMixed(*score);
            else bench::FillQuarterNotes(*score);
            for (int b = 0; b < score->GetBarCount(); ++b) score->GetBar(b)->MeasureContents();
            score->Reindex();
            for (int k = 0; k < score->GetLineCount(); ++k) score->GetLine(k)->Relayout();
            score->RecalcLayout(0);
            if (!built.OnSaveDocument(path.c_str())) {
                ++failed;
                return;
            }
            ++saved;
        }
        RunFile(path, name);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_provecmds OUTDIR [FILE.zel ...]\n");
        return 2;
    }
    bench::StartNotation();
    edit::RegisterOperations();
    Prover p{argv[1]};
    for (int i = 2; i < argc; ++i) {
        // The path's folders go into the name: two folders may hold files of one name.
        std::string name = argv[i];
        for (char& c : name)
            if (c == '/' || c == '.') c = '_';
        p.RunFile(argv[i], "file-" + name);
    }
    p.RunBuilt(16, 60, false, "quarters-16x60");
    p.RunBuilt(12, 80, true, "mixed-12x80");
    p.RunBuilt(64, 40, true, "mixed-64x40");
    p.RunBuilt(64, 200, false, "quarters-64x200");
    std::printf("%d files saved, %d failures\n", p.saved, p.failed);
    return p.failed ? 1 : 0;
}
