// The edits a user makes on notes by hand: `select note` marks a note and its heads as selected
// (`select note none` clears the selection as Edit > Select > None does), `respell` gives the selected
// heads their next enharmonic spelling, `transpose` moves them by an interval, by steps of the key or
// by semitones, `transposeall` writes every head again for a change of key, and `nudge` is an
// arrow-key move. `print heads` shows what these change: each head's staff position, pitch,
// accidental, shape and tie and selection flags. `drum` fills an entry of a track's drum map,
// `print drums` lists the entries with a key, `print attributes` the items' colours, playing
// offsets, scales and playback switches, and
// `prefs byte` sets a byte of the preferences record (the chromatic-step preference, ...).
#include <cstring>
#include <string>

#include "Script.h"
#include "framework/CodePage.h"
#include "model/ChordRecords.h"
#include "libraries/DrumLib.h"
#include "model/ModelGlobals.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "model/ZelDoc.h"
#include "notation/RawNote.h"

namespace zelscript {
namespace {

constexpr int kSelectNoneCommand = 32901;

// Record INDEX of track T's bar B as a note (the track bar made current); a ScriptError when the
// record is not a note.
CRawNote* EditedNoteAt(Context& ctx, const Args& args, std::size_t from) {
    CTrkBar* trkBar = CurrentTrkBar(ctx, ArgInt(args, from, "track"), ArgInt(args, from + 1, "bar"));
    CBarItem* item = ItemAt(trkBar, ArgInt(args, from + 2, "index"));
    if (!item->IsNoteOrRawNote()) throw ScriptError("item " + args[from + 2] + " is not a note");
    return static_cast<CRawNote*>(item);
}

// select note T B INDEX [HEAD ...] | select note none
void RunSelectNote(Context& ctx, const Args& args) {
    static const char* usage = "select note T B INDEX [HEAD ...] | select note none";
    CSelect* sel = ctx.Score().doc->GetSelection();
    if (args.size() == 1 && args[0] == "none") {
        // As Edit > Select > None clears it.
        ctx.Score().doc->OnCommandRange(kSelectNoneCommand);
        return;
    }
    NeedArgs(args, 3, 258, usage);
    CRawNote* note = EditedNoteAt(ctx, args, 0);
    CTrkBar* trkBar = ctx.Score().score->GetTrkBar(ArgInt(args, 0, "track"), ArgInt(args, 1, "bar"));
    note->DeselectPart(CRawNote::kAllHeads);
    if (args.size() == 3) {
        sel->MarkItem(note, CSelect::kWhole, trkBar);
        return;
    }
    // The note counts once; its further heads are marked on it.
    sel->MarkItem(note, ArgIntIn(args, 3, "head", 0, note->HeadCountField() - 1), trkBar);
    for (std::size_t i = 4; i < args.size(); ++i)
        note->SelectPart(ArgIntIn(args, i, "head", 0, note->HeadCountField() - 1));
}

void RunRespell(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 3, "respell T B INDEX");
    EditedNoteAt(ctx, args, 0)->RespellSelected();
}

void RunTranspose(Context& ctx, const Args& args) {
    NeedArgs(args, 5, 5, "transpose T B INDEX AMOUNT MODE");
    CRawNote* note = EditedNoteAt(ctx, args, 0);
    note->TransposeSelected(ArgIntIn(args, 3, "amount", -127, 127), ArgIntIn(args, 4, "mode", 0, 2));
}

void RunTransposeAll(Context& ctx, const Args& args) {
    NeedArgs(args, 7, 7, "transposeall T B INDEX FROMKEY TOKEY CLEF SEMITONES");
    CRawNote* note = EditedNoteAt(ctx, args, 0);
    note->TransposeAll(ArgIntIn(args, 3, "from key", 0, 14), ArgIntIn(args, 4, "to key", 0, 14),
                       ArgIntIn(args, 5, "clef", 0, 13), ArgIntIn(args, 6, "semitones", -127, 127));
}

void RunNudge(Context& ctx, const Args& args) {
    NeedArgs(args, 5, 5, "nudge T B INDEX DX DY");
    CRawNote* note = EditedNoteAt(ctx, args, 0);
    note->Nudge(ArgIntIn(args, 3, "dx", -1024, 1024), ArgIntIn(args, 4, "dy", -127, 127));
}

// One line per head: its index, staff position, pitch, accidental code (+ shown), shape, cross
// staff offset, then sel (selected), tie> (a tie starts here) where set.
void RunPrintHeads(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 3, "print heads T B INDEX");
    CRawNote* note = EditedNoteAt(ctx, args, 0);
    std::fprintf(ctx.out, "note pos %d %s%s\n", int(note->PositionField()), note->IsStemUp() ? "up" : "down",
                 (note->FlagsA() & CBarItem::kRelayoutBit) ? " relayout" : "");
    for (int h = 0; h < note->HeadCountField(); ++h) {
        const NoteHead* head = note->Head(h);
        std::fprintf(ctx.out, "  head %d pos %d pitch %d acc %d%s shape %d", h, int(head->Position()),
                     int(head->Pitch()), head->Accidental(), head->IsAccidentalShown() ? "+" : "", head->Shape());
        if (head->CrossStaffOffset()) std::fprintf(ctx.out, " x%d", head->CrossStaffOffset());
        if (head->IsSelected()) std::fputs(" sel", ctx.out);
        if (head->HasTieStart()) std::fputs(" tie>", ctx.out);
        std::fputc('\n', ctx.out);
    }
}

// One line per live item of track T's bar B: its index, type code, voice and time, then its
// colour byte, playing offset, scale byte and the muted and hidden flags where set; a note's
// heads' start offsets and play voices; a chord symbol's or guitar frame's length, roll and
// velocity.
void RunPrintAttributes(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "print attributes T B");
    CScore& score = *ctx.Score().score;
    CTrkBar* tb = score.GetTrkBar(ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1),
                                  ArgIntIn(args, 1, "bar", 0, score.GetBarCount() - 1));
    tb->SetCurrent();
    int index = 0;
    for (CBarItem* item = tb->GetItems(); item && item->TypeCode() != 255; item = item->NextItem(), ++index) {
        if (item->IsRemoved()) continue;
        std::fprintf(ctx.out, "%d type %d voice %d time %d color %d offset %d scale %d%s%s", index, item->TypeCode(),
                     item->VoiceField(), int(item->TimeField()), item->ColorField(), int(item->TimeOffsetField()),
                     item->Scale(), (item->FlagsA() & CBarItem::kFlag8Bit1) ? " muted" : "",
                     item->IsHidden() ? " hidden" : "");
        if (item->IsNoteOrRawNote()) {
            auto* note = static_cast<CRawNote*>(item);
            for (int h = 0; h < note->HeadCountField(); ++h)
                std::fprintf(ctx.out, " [%d start %d play %d]", int(note->Head(h)->Pitch()), int(note->Head(h)->StartOffset()),
                             note->Head(h)->Byte(NoteHead::kPlayVoice) & 0x0F);
        } else if (item->IsChord()) {
            const CChord* c = CChord::Of(item);
            std::fprintf(ctx.out, " length %d roll %d %d velocity %d", c->GetDuration(), c->GetFirstOffset(),
                         c->GetLastOffset(), c->GetVelocity());
        } else if (item->IsGuitarFrame()) {
            const CGuitarFrame* f = CGuitarFrame::Of(item);
            std::fprintf(ctx.out, " length %d roll %d %d velocity %d", f->GetDuration(), f->GetFirstOffset(),
                         f->GetLastOffset(), f->GetVelocity());
        }
        std::fputc('\n', ctx.out);
    }
}

// drum T I POS HEAD KEY [VOICE] | drum T clear
void RunDrum(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 6, "drum T I POS HEAD KEY [VOICE] | drum T clear");
    CScore& score = *ctx.Score().score;
    CTrack* track = score.GetTrack(ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1));
    if (args.size() == 2 && args[1] == "clear") {
        for (int at : {CTrack::kDrumPositions, CTrack::kDrumHeads, CTrack::kDrumKeys, CTrack::kDrumVoices})
            for (int i = 0; i < CTrack::kDrums; ++i) rec::Put<std::uint8_t>(track, std::size_t(at + i), 0);
        return;
    }
    NeedArgs(args, 5, 6, "drum T I POS HEAD KEY [VOICE] | drum T clear");
    const int i = ArgIntIn(args, 1, "entry", 0, CTrack::kDrums - 1);
    rec::Put<std::uint8_t>(track, std::size_t(CTrack::kDrumPositions + i), std::uint8_t(ArgIntIn(args, 2, "position", -128, 127)));
    rec::Put<std::uint8_t>(track, std::size_t(CTrack::kDrumHeads + i), std::uint8_t(ArgIntIn(args, 3, "head", 0, 63)));
    rec::Put<std::uint8_t>(track, std::size_t(CTrack::kDrumKeys + i), std::uint8_t(ArgIntIn(args, 4, "key", 0, 127)));
    rec::Put<std::uint8_t>(track, std::size_t(CTrack::kDrumVoices + i), std::uint8_t(args.size() > 5 ? ArgIntIn(args, 5, "voice", 0, 7) : 0));
}

// print drums T: the rows of track T's drum map that have a key, with the drum library's name
// of the key.
void RunPrintDrums(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "print drums T");
    CScore& score = *ctx.Score().score;
    const CTrack* track = score.GetTrack(ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1));
    for (int i = 0; i < CTrack::kDrums; ++i) {
        const int key = track->GetDrumKey(i);
        if (key == 0) continue;
        const DrumKey* entry = DrumLib().GetDrumEntry(std::int16_t(key));
        std::fprintf(ctx.out, "drum %d: key %d position %d head %d voice %d \"%s\"\n", i, key, track->GetDrumPosition(i),
                     track->GetDrumHead(i), track->GetDrumVoice(i),
                     fw::ToUtf8(std::string(entry->name, strnlen(entry->name, sizeof entry->name))).c_str());
    }
}

void RunPrefsByte(Context&, const Args& args) {
    NeedArgs(args, 2, 2, "prefs byte OFFSET VALUE");
    g_preferences.SetByte(ArgIntIn(args, 0, "offset", 0, Preferences::kSize - 1), std::uint8_t(ArgIntIn(args, 1, "value", 0, 255)));
}

const CommandRegistrar noteEditCommands{
    {"select note", "T B INDEX [HEAD ...] | none",
     "selects record INDEX of track T's bar B with all its heads or the heads listed (its other heads "
     "deselected); none: the selection cleared as Edit > Select > None clears it",
     RunSelectNote},
    {"respell", "T B INDEX", "the selected heads of note INDEX take their next enharmonic spelling", RunRespell},
    {"transpose", "T B INDEX AMOUNT MODE",
     "moves the selected heads of note INDEX: mode 0 by interval number AMOUNT, 1 by AMOUNT steps of the key, "
     "2 by AMOUNT semitones",
     RunTranspose},
    {"transposeall", "T B INDEX FROMKEY TOKEY CLEF SEMITONES",
     "writes every head of note INDEX again for a change from key FROMKEY to TOKEY, moving it SEMITONES",
     RunTransposeAll},
    {"nudge", "T B INDEX DX DY", "an arrow-key move of note INDEX (DY up, DX right)", RunNudge},
    {"print heads", "T B INDEX", "each head of note INDEX: staff position, pitch, accidental, shape, flags",
     RunPrintHeads},
    {"print attributes", "T B",
     "each live item of track T's bar B: type, voice, time, colour, playing offset, scale, muted and hidden; a "
     "note's heads' start offsets and play voices; a chord symbol's or frame's length, roll and velocity",
     RunPrintAttributes},
    {"drum", "T I POS HEAD KEY [VOICE] | T clear",
     "entry I of track T's drum map: staff position, note head, key, voice; clear: every entry zero",
     RunDrum},
    {"print drums", "T", "each row of track T's drum map that has a key: key, staff position, note head, voice and the "
     "drum library's name of the key", RunPrintDrums},
    {"prefs byte", "OFFSET VALUE", "sets the preferences byte at OFFSET (16 chromatic steps, ...)", RunPrefsByte},
};

}  // namespace
}  // namespace zelscript
