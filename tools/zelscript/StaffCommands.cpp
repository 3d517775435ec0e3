// Staves, track labels and title blocks: `clef`, `key`, `lines`, `scale`, `meterstyle`,
// `label` and `title` change them; `print staff` shows a system's staff. Changes are carried
// through the score at once (the bars recalculated, the systems laid out again).
#include <cstring>
#include <string>

#include "Script.h"
#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Gdi.h"
#include "model/Articulation.h"
#include "model/Bar.h"
#include "model/Clef.h"
#include "model/ZelDoc.h"
#include "model/KeySig.h"
#include "model/Meter.h"
#include "model/Score.h"
#include "model/ScoreArrays.h"
#include "model/ScoreStructureStandIns.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/Titles.h"
#include "model/Track.h"
#include "model/TrkBar.h"
#include "platform/DrawGlobals.h"
#include "platform/Port.h"

namespace zelscript {
namespace {

// Changes and prints staves, time signatures, track names, title blocks and the list of tracks. A
// staff property is held twice, by the track and by that track's staff on each system, so a
// command that changes it for the whole track writes both. From bar 1 on, a clef or key change is
// a record in the bar's run instead, made through NewItemAt. Commands that alter the look of
// staves or meters finish with Carry, which recalculates the bars and lays the systems out again;
// the print commands only read.
CTrack* TrackArg(CScore& score, const Args& args, std::size_t i) {
    return score.GetTrack(ArgIntIn(args, i, "track", 0, score.GetTrackCount() - 1));
}

// Every staff of track t, system by system.
template <typename F>
void ForEachStaff(CScore& score, int t, F&& f) {
    // A system may hold fewer staves than the score has tracks, so one without a staff for this
    // track is skipped.
    for (int k = 0; k < score.GetLineCount(); ++k)
        if (CLine* line = score.GetLine(k); line && t < line->GetStaffCount()) f(line->GetStaff(t));
}

// Called last, once the track, its staves and any new record hold their new values, because it
// works from what is stored at that moment.
void Carry(CScore& score) {
    score.RecalcBars(false);
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->Relayout();
}

// A record of a type at time 0 of track t's bar b.
CBarItem* NewItemAt(Context& ctx, int t, int b, int type) {
    // Throws for a track or bar that is not there, and makes the track bar and its score current
    // before the record is made.
    CTrkBar* tb = CurrentTrkBar(ctx, t, b);
    CBarItem* item = tb->NewItem(type, 0);
    // A null is turned into an error here, so callers can cast the result and use it at once. The
    // cast is theirs to get right: the class must be the one that belongs to the type code they
    // passed.
    if (!item) throw ScriptError("no room for the record");
    return item;
}

void RunClef(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 3, "clef T B CLEF");
    CScore& score = *ctx.Score().score;
    const int t = ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1);
    const int b = ArgIntIn(args, 1, "bar", 0, score.GetBarCount() - 1);
    const int clef = ArgIntIn(args, 2, "clef", 0, 13);
    // Bar 0 has no clef change of its own: the track's clef and the copy on each of its staves are
    // set together, so that the two agree.
    if (b == 0) {
        score.GetTrack(t)->SetClef(clef);
        ForEachStaff(score, t, [&](CStaff* st) { st->SetClef(std::uint8_t(clef)); });
    } else {
        // Where the clef tool puts it: its symbol's line, the document's clef size.
        static_cast<CClef*>(NewItemAt(ctx, t, b, CClef::kTypeCode))
            ->SetUpNew(clef, ctx.Score().doc->location.words[CClef::kSizeWord]);
    }
    Carry(score);
}

void RunKey(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 5, "key T B KEY [cancel=0-2] [courtesy]");
    CScore& score = *ctx.Score().score;
    const int t = ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1);
    const int b = ArgIntIn(args, 1, "bar", 0, score.GetBarCount() - 1);
    const int key = ArgIntIn(args, 2, "key", 0, 14);
    // Stands when the script gives no cancel option, and is stored in the new key record like a
    // typed value.
    int cancel = 1;
    bool courtesy = false;
    // The options are checked for any bar, but at bar 0 they change nothing, since only the key
    // record made for a later bar stores them.
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "courtesy")
            courtesy = true;
        else if (!Option(args[i], "cancel", &cancel) || cancel < 0 || cancel > 2)
            throw ScriptError("bad option " + args[i]);
    }
    if (b == 0) {
        score.GetTrack(t)->SetKey(key);
        ForEachStaff(score, t, [&](CStaff* st) { st->SetKey(std::uint8_t(key)); });
    } else {
        auto* sig = static_cast<CKeySig*>(NewItemAt(ctx, t, b, CKeySig::kTypeCode));
        rec::Put<std::uint8_t>(sig, CKeySig::kKey, std::uint8_t(key));
        // The cancel value sits from bit 3 up, so cancel=2 gives 2 << 3 = 16; "courtesy" adds its
        // two bits to that.
        rec::Put<std::uint8_t>(sig, CKeySig::kFlags,
                               std::uint8_t((cancel << 3) | (courtesy ? CKeySig::kCautionaryBit | CKeySig::kNoNaturalsBit : 0)));
    }
    Carry(score);
}

// The track's lines on every system, or (system=S) only on its staff of system S.
void RunLines(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 3, "lines T MASK [system=S]");
    CScore& score = *ctx.Score().score;
    CTrack* track = TrackArg(score, args, 0);
    // At least one line is required, as a mask of 0 is refused. Hex is accepted: 0x0100 sets bit 8
    // alone, which is the line at staff position 2 x (8 - 8) = 0.
    const int mask = ArgIntIn(args, 1, "line mask", 1, 0x7FFF);
    // -1 means every system. A script cannot type it, as system=-1 is refused below.
    int system = -1;
    if (args.size() > 2 && (!Option(args[2], "system", &system) || system < 0 || system >= score.GetLineCount()))
        throw ScriptError("bad option " + args[2]);
    if (system >= 0) {
        // Only this staff's mask changes and the track keeps its own. If the system has no staff
        // for the track, nothing is set.
        CLine* line = score.GetLine(system);
        if (track->GetIndex() < line->GetStaffCount()) line->GetStaff(track->GetIndex())->SetLineMask(std::uint16_t(mask));
    } else {
        track->SetLineMask(std::uint16_t(mask));
        ForEachStaff(score, track->GetIndex(), [&](CStaff* st) { st->SetLineMask(std::uint16_t(mask)); });
    }
    Carry(score);
}

void RunScale(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "scale T PERCENT");
    CScore& score = *ctx.Score().score;
    CTrack* track = TrackArg(score, args, 0);
    // The upper bound of 250 keeps the percentage within the single byte that the track stores it
    // in.
    const int percent = ArgIntIn(args, 1, "percent", 25, 250);
    rec::Put<std::uint8_t>(track, CTrack::kStaffSize, std::uint8_t(percent));
    // The staves take the size through their own setter, while the track's byte is written
    // directly above.
    ForEachStaff(score, track->GetIndex(), [&](CStaff* st) { st->SetScale(percent); });
    Carry(score);
}

// The look of bar B's time signature: common or cut time, numbers, enclosed numbers, numbers
// in the score's time-signature font, or an additive meter "A+B+C/D".
void RunMeterStyle(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "meterstyle B common|cut|numbers|enclosed|text|A+B[+C]/D");
    CScore& score = *ctx.Score().score;
    CBar* bar = score.GetBar(ArgIntIn(args, 0, "bar", 0, score.GetBarCount() - 1));
    Meter* meter = bar->GetMeter();
    const std::string& style = args[1];
    // The three bits that choose a look are cleared first, so that an earlier style does not
    // linger under the new one. The other bits are kept.
    std::uint8_t kind =
        std::uint8_t(meter->GetKindFlags() & ~(Meter::kCommonTime | Meter::kCutTime | Meter::kKindDisplay));
    // The low four bits are cleared and the plain display is switched on. That is already the
    // whole of "numbers", which is why that style has no branch of its own below.
    std::uint8_t display = std::uint8_t((meter->GetDisplayFlags() & ~0x0F) | Meter::kShown);
    if (style == "common") {
        kind |= Meter::kCommonTime;
    } else if (style == "cut") {
        kind |= Meter::kCutTime;
    } else if (style == "enclosed") {
        display |= Meter::kWiden;
    } else if (style == "text") {
        kind |= Meter::kKindDisplay;
    } else if (style != "numbers") {
        int groups[3] = {}, den = 0, n = 0;
        const char* p = style.c_str();
        // Reads up to three groups. "3+2+2/8" fills 3, 2 and 2 and stops with p on the slash. With
        // a fourth group, as in "1+1+1+1/8", the loop ends with p on a digit, and the check after
        // it refuses the style.
        while (*p && n < 3) {
            char* end = nullptr;
            groups[n++] = int(std::strtol(p, &end, 10));
            if (end == p) break;
            p = end;
            if (*p == '+') ++p;
            else break;
        }
        // At least two groups are needed, so "4/4" is refused here. Nothing has been written to
        // the meter yet, so a refused style leaves it unchanged.
        if (*p != '/' || n < 2) throw ScriptError("bad meter style " + style);
        den = int(std::strtol(p + 1, nullptr, 10));
        // All three places are written, so that none keeps a group from an earlier meter: "3+2/8"
        // stores 3, 2, 0 on top and 8, 0, 0 below.
        for (int i = 0; i < 3; ++i) {
            meter->SetTopGroup(i, std::uint8_t(groups[i]));
            meter->SetBottomGroup(i, std::uint8_t(i == 0 ? den : 0));
        }
        // The additive display takes the place of the plain one, so the two bits are never both
        // set by this command.
        display = std::uint8_t((display & ~Meter::kShown) | Meter::kAdditiveShown);
    }
    meter->SetKindFlags(kind);
    meter->SetDisplayFlags(display);
    // The derived fields (the digits' width, the groups) follow the new look, so that the bar
    // makes room for it.
    meter->Update();
    Carry(score);
}

// The score's time-signature font: the standard text face at SIZE points with the style bits,
// and the two offsets that move a text-font numerator up and its denominator down.
void RunMeterFont(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 4, "meterfont SIZE [STYLE [UP DOWN]]");
    CScore& score = *ctx.Score().score;
    // The graphics and drawing set-up runs before the standard font is read from g_draw below.
    fw::EnsureGraphics();
    InitDrawing();
    // A copy, so the size and style set here do not alter the shared standard font.
    FontRef font = g_draw.standardFontRefs[1];
    font.size = std::uint16_t(ArgIntIn(args, 0, "size", 1, 200));
    font.style = std::uint8_t(args.size() > 1 ? ArgIntIn(args, 1, "style", 0, 7) : 0);
    score.staffLabelFont = font;
    if (args.size() > 2) {
        // UP and DOWN go together. Three arguments pass the first check and are refused by this
        // one.
        NeedArgs(args, 4, 4, "meterfont SIZE [STYLE [UP DOWN]]");
        score.layoutWords[1] = std::int16_t(ArgIntIn(args, 2, "up", -1000, 1000));
        score.layoutWords[2] = std::int16_t(ArgIntIn(args, 3, "down", -1000, 1000));
    }
    Carry(score);
}

void RunLabel(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 4, "label T FULL [ABBREVIATION] [right]");
    CScore& score = *ctx.Score().score;
    CTrack* track = TrackArg(score, args, 0);
    std::size_t n = args.size();
    // A closing "right" is an option and not an abbreviation, so it is taken off the count: "label
    // 0 Flute right" leaves n at 2 and sets no abbreviation. The alignment belongs to the score,
    // so it applies to all the tracks' names.
    if (args.back() == "right") {
        score.trackNamesRightAligned = 1;
        --n;
    }
    track->SetName(args[1].c_str());
    // Bit 0x01 goes with the full name and 0x02 with the abbreviation. Both are added to the flags
    // already there, so a new full name alone leaves an earlier abbreviation's bit set.
    std::uint8_t flags = std::uint8_t(track->GetTrackFlags() | 0x01);
    if (n > 2) {
        track->SetAbbreviation(args[2].c_str());
        flags |= 0x02;
    }
    track->SetTrackFlags(flags);
    // The names are measured in the interface font, through a port that measures.
    fw::EnsureGraphics();
    InitDrawing();
    CDC measure;
    measure.CreateIC();
    // The port points at a local device context, so it must be popped again before this function
    // returns.
    PushPort(&measure);
    // Done for all systems, as the names stand to the left of the track's staves on each of them.
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->UpdateBrackets();
    PopPort();
}

void RunTitle(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 3, "title BLOCK LINE TEXT");
    tools::ToolScore& s = ctx.Score();
    const int block = ArgIntIn(args, 0, "block", 0, TitleBlock::kBlocks - 1);
    const int line = ArgIntIn(args, 1, "line", 0, TitleBlock::kLines - 1);
    // The script's UTF-8 in the program's code page, as the title dialog stores it.
    char* text = s.fileDoc.titles[block].lines[line].text;
    // The whole field is cleared first, so that no bytes of a longer old text stay behind a
    // shorter new one.
    std::memset(text, 0, TitleLine::kTextSize);
    // The copy is given the size of the field, and the text is converted first, so the limit
    // counts bytes of the code page and not of UTF-8.
    fw::CopyText(text, TitleLine::kTextSize, fw::FromUtf8(args[2]));
}

void RunPrintTitle(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "print title BLOCK");
    tools::ToolScore& s = ctx.Score();
    const int block = ArgIntIn(args, 0, "block", 0, TitleBlock::kBlocks - 1);
    const TitleBlock& b = s.fileDoc.titles[block];
    std::fprintf(ctx.out, "title %d: kind %d align %d x %d y %d allpages %d flip %d start %d pageoffset %d", block,
                 int(b.kind), int(b.alignment), int(b.xOffset), int(b.yOffset), int(b.allPages), int(b.flip),
                 int(b.startPage), int(b.pageOffset));
    // Only the lines in use are printed, each converted back to UTF-8, so the output matches what
    // a script typed for the title.
    for (int i = 0; i < b.UsedLines(); ++i) std::fprintf(ctx.out, " \"%s\"/%d", fw::ToUtf8(b.lines[i].text).c_str(), int(b.lines[i].font.size));
    std::fprintf(ctx.out, "\n");
}

void RunPrintStaff(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "print staff S T");
    CScore& score = *ctx.Score().score;
    CLine* line = score.GetLine(ArgIntIn(args, 0, "system", 0, score.GetLineCount() - 1));
    // The limit is this system's own staff count, not the score's track count, because a system
    // may hold fewer staves.
    const int t = ArgIntIn(args, 1, "track", 0, line->GetStaffCount() - 1);
    CStaff* st = line->GetStaff(t);
    std::fprintf(ctx.out, "staff %d of system %d: clef %d key %d lines 0x%04X scale %d space %d font %d%s\n", t,
                 line->GetIndex(), st->GetClef(), st->GetKey(), st->GetLineMask(), st->GetScalePercent(),
                 st->GetLineSpacing(), st->GetFontSize(), st->IsShown() ? "" : " hidden");
}

// print marktable T E [E2]: track T's playback entries E to E2 (E alone: one), each as its 32
// bytes in hex.
void RunPrintMarkTable(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 3, "print marktable T E [E2]");
    CScore& score = *ctx.Score().score;
    CTrack* track = score.GetTrack(ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1));
    const int first = ArgIntIn(args, 1, "entry", 0, MarkPlaybackTable::kEntries - 1);
    // The second entry may not be lower than the first, so "5 3" is refused. With no second entry
    // the range is just the first one.
    const int last = args.size() > 2 ? ArgIntIn(args, 2, "entry", first, MarkPlaybackTable::kEntries - 1) : first;
    for (int e = first; e <= last; ++e) {
        std::fprintf(ctx.out, "entry %d:", e);
        for (std::uint8_t b : track->MarkTable().Entry(e).bytes) std::fprintf(ctx.out, " %02X", b);
        std::fprintf(ctx.out, "\n");
    }
}

// print brackets S: each staff of system S with its bracket slots in use (slot:kind/span) and
// "joined" when its bar lines reach down to the next staff.
void RunPrintBrackets(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "print brackets S");
    CScore& score = *ctx.Score().score;
    CLine* line = score.GetLine(ArgIntIn(args, 0, "system", 0, score.GetLineCount() - 1));
    for (int t = 0; t < line->GetStaffCount(); ++t) {
        CStaff* st = line->GetStaff(t);
        std::fprintf(ctx.out, "staff %d of system %d:", t, line->GetIndex());
        // A slot of kind 0 is free and is left out, so a staff without brackets prints only its
        // heading and perhaps "joined".
        for (int slot = 0; slot < CStaff::kBracketSlots; ++slot)
            if (st->GetBracketKind(slot) != 0)
                std::fprintf(ctx.out, " %d:%d/%d", slot, st->GetBracketKind(slot), st->GetBracketSpan(slot));
        std::fprintf(ctx.out, "%s\n", (st->GetStaffFlags() & CStaff::kGroupContinuesBit) ? " joined" : "");
    }
}

void RunInsertTrack(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 3, "inserttrack I KIND [FIRST-SHOWN-SYSTEM]");
    CScore& score = *ctx.Score().score;
    // The upper bound is the track count itself, one more than the last index, so that a track can
    // be added at the end: with 3 tracks, 0 to 3 are accepted.
    const int i = ArgIntIn(args, 0, "index", 0, score.GetTrackCount());
    const int kind = ArgIntIn(args, 1, "kind", 0, 7);
    // Left out, this is 0, so the new tracks are hidden in no system.
    const int shown = args.size() > 2 ? ArgIntIn(args, 2, "system", 0, 32767) : 0;
    if (!score.InsertTrack(i, kind, shown)) throw ScriptError("the track could not be inserted");
}

void RunDeleteTrack(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 1, "deletetrack I");
    CScore& score = *ctx.Score().score;
    // With a single track, index 0 passes this check; what happens to the only track is up to
    // DeleteTrack.
    score.DeleteTrack(ArgIntIn(args, 0, "index", 0, score.GetTrackCount() - 1));
}

void RunStaffMoveTrack(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "movetrack FROM TO");
    CScore& score = *ctx.Score().score;
    const int from = ArgIntIn(args, 0, "from", 0, score.GetTrackCount() - 1);
    // Both indexes must name tracks that exist, so moving to the end means the last index, not the
    // count as in inserttrack.
    score.MoveTrack(from, ArgIntIn(args, 1, "to", 0, score.GetTrackCount() - 1));
}

void RunTransposed(Context& ctx, const Args& args) {
    NeedArgs(args, 0, 3, "transposed [T on|off [by=N]]");
    CScore& score = *ctx.Score().score;
    // Without arguments the display of the whole score is flipped, so running the command twice
    // brings the first state back.
    if (args.empty()) {
        score.ToggleTransposedDisplay();
        return;
    }
    // A track number alone is refused here: the first check has to let 0 to 3 arguments through,
    // but one on its own says neither on nor off.
    NeedArgs(args, 2, 3, "transposed [T on|off [by=N]]");
    const int t = ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1);
    // Checked before anything is set, so a misspelt word leaves both the transposition and the
    // display as they were.
    if (args[1] != "on" && args[1] != "off") throw ScriptError("on or off, not " + args[1]);
    // The track's transposition (written above sounding) first.
    if (args.size() == 3) {
        int by = 0;
        if (!Option(args[2], "by", &by)) throw ScriptError("by=N, not " + args[2]);
        if (by < -36 || by > 36) throw ScriptError("a transposition of -36 to 36 semitones");
        score.GetTrack(t)->SetTransposition(by);
    }
    score.SetTrackTransposedDisplay(t, args[1] == "on" ? 1 : 0);
    score.RecalcBars(false);
}

// The two-word names, such as "print staff", are matched by a line's first two words, so their
// functions get only what follows: "print staff 0 1" passes 0 and 1. The ranges in these texts are
// for the reader only; the functions check their own, so a changed limit has to be changed in both
// places.
const CommandRegistrar staffCommands{
    {"inserttrack", "I KIND [FIRST-SHOWN-SYSTEM]",
     "inserts tracks of a kind at index I (0-3 treble, bass, alto, tenor; 4 percussion; 5 tablature; 6 piano; "
     "7 melody and piano), hidden in the systems before the one given",
     RunInsertTrack},
    {"deletetrack", "I", "removes track I (the only track stays)", RunDeleteTrack},
    {"movetrack", "FROM TO", "moves a track to another index", RunStaffMoveTrack},
    {"transposed", "[T on|off [by=N]]",
     "the score's transposed display flipped, or track T's switched (by: the track's transposition set first, in semitones)",
     RunTransposed},
    {"clef", "T B CLEF", "track T's clef from bar B (0: the track's own clef; later: a clef change)", RunClef},
    {"key", "T B KEY [cancel=0-2] [courtesy]",
     "track T's key from bar B (codes 1-7 flats, 8-14 sharps; 0: the track's own key; later: a key change)", RunKey},
    {"lines", "T MASK [system=S]", "track T's staff lines (bit b: a line at staff position 2 x (b - 8)); system=S: only on system S", RunLines},
    {"scale", "T PERCENT", "track T's staff size", RunScale},
    {"meterstyle", "B common|cut|numbers|enclosed|text|A+B[+C]/D", "how bar B's time signature looks",
     RunMeterStyle},
    {"meterfont", "SIZE [STYLE [UP DOWN]]", "the score's time-signature font and its numerator and denominator offsets",
     RunMeterFont},
    {"label", "T FULL [ABBREVIATION] [right]", "track T's names, shown left of its staves", RunLabel},
    {"title", "BLOCK LINE TEXT", "a line of a title block (0 title ... 4-5 headers, 6-7 footers)", RunTitle},
    {"print title", "BLOCK", "a title block: kind, alignment, offsets, flags, start page, page offset, its lines' texts/sizes",
     RunPrintTitle},
    {"print staff", "S T", "system S's staff of track T", RunPrintStaff},
    {"print marktable", "T E [E2]", "track T's playback entries E to E2 of its mark table, each as its 32 bytes in hex",
     RunPrintMarkTable},
    {"print brackets", "S", "system S's staves with their brackets (slot:kind/span) and joined bar lines",
     RunPrintBrackets},
};

}  // namespace
}  // namespace zelscript
