#include "app/MidiFileHooks.h"

#include <cstdint>

#include "app/ImportDlg.h"

#include "edit/LayoutTasks.h"
#include "edit/Transcriber.h"
#include "midi/MidiExport.h"
#include "midi/MidiImport.h"
#include "model/BarItem.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"

namespace {

// The voices of a track that hold items of the types from `type` to `last` (bit v for voice v)
// in bars 0 to lastBar.
unsigned VoicesHolding(CScore& score, int track, int lastBar, int type, int last) {
    unsigned held = 0;
    for (int b = 0; b <= lastBar && b < score.GetBarCount(); ++b) {
        CTrkBar* tb = score.GetTrkBar(track, b);
        for (CBarItem* i = tb ? tb->GetItems() : nullptr; i && i->TypeCode() != 255; i = i->NextItem())
            if (!i->IsRemoved() && i->TypeCode() >= type && i->TypeCode() <= last) held |= 1u << (i->VoiceField() & 7);
    }
    return held;
}

// The several-voices transcription of an imported track. The import gave each channel of the
// track a voice of its own (the voices holding performance notes); each is transcribed in a run of
// its own, which spreads its simultaneous notes over the voices no channel holds and no earlier
// run took. A voice a channel's run takes plays as that channel's voice does (channel, patch,
// volume, pan, transposition), so every note sounds on the channel and program it came from.
int TranscribeVoices(CScore& score, int track, int lastBar, int first) {
    Transcriber& t = g_edit.transcriber;
    constexpr int kPerformanceNote = 112, kNote = 144, kFirstData = 0xA0, kLastData = 0xAF;
    unsigned channels = VoicesHolding(score, track, lastBar, kPerformanceNote, kPerformanceNote) & (0xFFu << first);
    if (!channels) channels = 1u << first;
    // (A channel that sends controllers but no notes keeps its voice too.)
    unsigned taken = channels | VoicesHolding(score, track, lastBar, kFirstData, kLastData);
    CTrack* owner = score.GetTrack(track);
    for (int v = first; v < 8; ++v) {
        if (!((channels >> v) & 1)) continue;
        t.freeVoices = std::uint8_t(~taken & 0xFF);
        const int code = t.Run(track, 0, lastBar, v);
        t.freeVoices = 0xFF;
        if (code) return code;
        const unsigned now = VoicesHolding(score, track, lastBar, kNote, kNote) & ~taken & 0xFF;
        for (int w = 0; w < 8; ++w) {
            if (!((now >> w) & 1) || !owner) continue;
            owner->SetVoiceChannel(w, owner->GetVoiceChannel(v));
            owner->SetVoicePatch(w, owner->GetVoicePatch(v), false);
            owner->SetVoiceVolume(w, owner->GetVoiceVolume(v), false);
            owner->SetVoicePan(w, owner->GetVoicePan(v), false);
            owner->SetVoiceTranspose(w, owner->GetVoiceTranspose(v));
        }
        taken |= now;
    }
    return 0;
}

}  // namespace

void RegisterMidiFileHooks() {
    RegisterMidiImport();
    RegisterMidiExport();
    g_midiImport.optionsDialog = [](MidiImportSettings& s) { return CImportDlg::Run(s); };
    g_midiImport.optimiseStaves = [](CScore& score) { edit::HideEmptyStaves(score, 0, score.GetLineCount()); };
    g_midiImport.transcribe = [](CScore& score, int track, int lastBar, int voice, int grid, bool voices) {
        g_edit.transcriber.Setup(&score, grid, true, true, voices);
        if (!voices) return g_edit.transcriber.Run(track, 0, lastBar, voice);
        return TranscribeVoices(score, track, lastBar, voice);
    };
}
