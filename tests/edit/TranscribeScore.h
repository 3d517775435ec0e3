// A score for whole transcription runs: performance notes played into track 0's bars, the
// engine run over them, and a compact dump of a bar's notes, rests, ties and tuplets.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "EditFixture.h"
#include "edit/Transcriber.h"
#include "framework/Clock.h"
#include "framework/Resources.h"
#include "framework/UiTest.h"
#include "platform/StdDlg.h"
#include "model/Bar.h"
#include "model/Meter.h"
#include "model/TieType.h"
#include "model/TrkBar.h"
#include "notation/Note.h"

namespace edittest {

struct TranscribeScore : edittest::EditScore {
    // A performance note of one head (pitch, play start as the item's time, duration) in track
    // 0's bar b, voice v.
    void Play(int b, int time, int duration, int pitch, int voice = 0) {
        CTrkBar* tb = score->GetTrkBar(0, b);
        tb->SetCurrent();
        PerformanceEvent e;
        e.time = time;
        e.duration = duration;
        e.key = std::uint8_t(pitch);
        e.voice = voice;
        e.byte9 = 80;
        ASSERT_TRUE(tb->AddPerformanceNote(e));
    }
    int Transcribe(int first, int last, bool voices = false, int grid = 120) {
        Transcriber& t = g_edit.transcriber;
        t.Setup(score, grid, true, false, voices);
        t.split.flags = 0;
        return t.Run(0, first, last, 0);
    }
    void SetMeter(int bar, int num, int den) {
        for (int b = bar; b < score->GetBarCount(); ++b) {
            Meter* m = score->GetBar(b)->GetMeter();
            m->SetNumerator(std::uint8_t(num));
            m->SetDenominator(std::uint8_t(den));
            m->SetGroupCount(0);
            m->Update();
        }
        score->Reindex();
    }
    // The dump of a bar: per live note or rest "N time value.dots pitches" or "R time value",
    // ties "T", tuplets "U count:space", with voice and tuplet counts where set.
    std::string Dump(int b) {
        std::string s;
        for (CBarItem* i : Live(0, b)) {
            const int code = i->TypeCode();
            std::string one;
            if (code == 144 || code == 112 || code == 128) {
                auto* h = static_cast<CRawHead*>(i);
                one = std::string(code == 144 ? "N" : code == 112 ? "P" : "R") + std::to_string(i->TimeField()) + ":" +
                      std::to_string(h->NoteValue());
                if (h->DotCount()) one += "." + std::to_string(h->DotCount());
                if (code != 128) {
                    auto* n = static_cast<CRawNote*>(i);
                    for (int k = 0; k < n->HeadCountField(); ++k) {
                        one += (k ? "," : "/") + std::to_string(n->Head(k)->Pitch());
                        if (n->Head(k)->HasTieStart()) one += ">";
                        if (n->Head(k)->HasTieEnd()) one += "<";
                    }
                }
                if (h->TupletCount()) one += "[" + std::to_string(h->TupletCount()) + ":" + std::to_string(h->TupletSpace()) + "]";
                if (i->VoiceField()) one += "v" + std::to_string(i->VoiceField());
            } else if (code == CTie::kType) {
                one = "T" + std::to_string(i->TimeField());
            } else if (code == CTuplet::kType) {
                one = "U" + std::to_string(i->TimeField());
            } else {
                continue;
            }
            if (!s.empty()) s += " ";
            s += one;
        }
        return s;
    }
    // Ticks of each voice's notes and rests in a bar (tuplet members at their real length).
    std::map<int, double> VoiceTicks(int b) {
        std::map<int, double> ticks;
        for (CBarItem* i : Live(0, b)) {
            const int code = i->TypeCode();
            if (code != 144 && code != 128) continue;
            ticks[i->VoiceField()] += NoteDuration(*i);
        }
        return ticks;
    }
};

// Runs `work` while the user holds the Cancel button of an open progress dialog down (a dialog of
// its own template, on a virtual clock); true when the dialog opened.
template <class Work>
bool WithCancelHeld(Work work) {
    fw::clocktest::SetManual(1000);
    auto session = std::make_unique<fw::uitest::Session>();
    constexpr UINT kProgressTemplate = 9003;
    fw::resourcetest::SetText("dialogs", kProgressTemplate, R"(dialog 9003 160 60
label 3 5 5 150 9 ""
label 4 5 16 150 9 ""
progress 5 5 28 150 10
button 2 55 42 50 14 "Cancel"
)");
    bool opened = false;
    {
        CProgressDlg progress;
        opened = progress.Open(kProgressTemplate);
        if (opened) {
            progress.SetRange(0, 2);
            CWnd* cancel = progress.GetDlgItem(IDCANCEL);
            fw::uitest::Press(cancel, 10, 5);
            fw::uitest::RunUntilIdle();
            work();
            fw::uitest::Release(cancel, 10, 5);
            fw::uitest::RunUntilIdle();
            progress.Close();
        }
    }
    session.reset();
    fw::resourcetest::Clear();
    fw::clocktest::Reset();
    return opened;
}

}  // namespace edittest
