// Commands for octave lines, bar numbers and closing barlines: made through the score's own
// paths, and the bar numbers each bar shows.
#include <cstdio>
#include <string>

#include "Script.h"
#include "model/Bar.h"
#include "model/BarNumber.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/System.h"

namespace zelscript {
namespace {

// Makes octave lines, bar numbers and closing barlines, and prints the bar numbers that show. Each
// command checks its arguments against the score's own track and bar counts before it changes
// anything. The barnumber and barline commands then call Relayout, which reindexes the score,
// recalculates the bars and lays out each system again, in that order. The random command swaps
// the model's random source for a fixed answer, so that a script's octave lines come out the same
// on each run.
void Relayout(CScore& score) {
    score.Reindex();
    score.RecalcBars(false);
    for (int k = 0; k < score.GetLineCount(); ++k) score.GetLine(k)->Relayout();
}

// ottava T B1 POS1 B2 POS2 KIND [y=N] [cont=N] [set1] [solid] [noline] [brackets]
void RunOttavaSign(Context& ctx, const Args& args) {
    static const char* usage = "ottava T B1 POS1 B2 POS2 KIND [y=N] [cont=N] [set1] [solid] [noline] [brackets]";
    // Six arguments are required, and the other six places are one for each option, which may come
    // in any order.
    NeedArgs(args, 6, 12, usage);
    CScore& score = *ctx.Score().score;
    const int t = ArgIntIn(args, 0, "track", 0, score.GetTrackCount() - 1);
    const int b1 = ArgIntIn(args, 1, "first bar", 0, score.GetBarCount() - 1);
    const int p1 = ArgIntIn(args, 2, "start position", 0, 1023);
    // The lower bound is the first bar, so the line cannot end in a bar before the one it starts
    // in.
    const int b2 = ArgIntIn(args, 3, "last bar", b1, score.GetBarCount() - 1);
    const int p2 = ArgIntIn(args, 4, "end position", 0, 1023);
    const int kind = ArgIntIn(args, 5, "kind", 0, 3);
    int y = -720, cont = 0;
    bool set1 = false, solid = false, line = true, brackets = false;
    for (std::size_t i = 6; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Plain words are compared first, then Option tries each name in turn and answers false
        // for another name, so a misspelt word ends up as an unknown option.
        if (a == "set1") set1 = true;
        else if (a == "solid") solid = true;
        else if (a == "noline") line = false;
        else if (a == "brackets") brackets = true;
        else if (!Option(a, "y", &y) && !Option(a, "cont", &cont)) throw ScriptError("unknown option \"" + a + "\"");
    }
    g_model.currentScore = &score;
    if (!score.ApplyOttava(b1, p1, b2, p2, t, y, kind, set1, line, solid, brackets, cont))
        throw ScriptError("the octave line could not be made");
}

// barnumber B [mode=N] [every=N] [letters] [repeated] [digits] [first=C] [enclosed] [anchor=N]
//           [align=N] [prefix=XY] [offset=N] [staff=N] [x=N] [y=N] [hidden]
void RunBarNumber(Context& ctx, const Args& args) {
    NeedArgs(args, 1, 17, "barnumber B [mode=N] [every=N] [letters] [repeated] [digits] [first=C] [enclosed] "
                          "[anchor=N] [align=N] [prefix=XY] [offset=N] [staff=N] [x=N] [y=N] [hidden]");
    CScore& score = *ctx.Score().score;
    CBar* bar = score.GetBar(ArgIntIn(args, 0, "bar", 0, score.GetBarCount() - 1));
    // These bytes live only for this call, so nothing may keep a pointer into them after it
    // returns.
    std::uint8_t bytes[CBarNumber::kSize + 8] = {};
    CBarNumber* item = CBarNumber::Construct(bytes);
    if (!item) throw ScriptError("no bar-number class");
    // The flag options gather in this copy, which is written back once after the loop. The options
    // work from left to right, so a later one can undo an earlier one.
    std::uint8_t flags = item->GetFlags();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A value out of range makes its test fail, and the word falls through the rest of the
        // chain: "mode=4" matches the name, fails v <= 3, matches nothing else and ends as a bad
        // option.
        int v = 0;
        // The three words share two bits: "letters" sets one and clears the repeated bit,
        // "repeated" sets both, and "digits" clears only the letters bit.
        if (a == "letters") flags = std::uint8_t((flags | CBarNumber::kLettersBit) & ~CBarNumber::kRepeatedBit);
        else if (a == "repeated") flags |= CBarNumber::kLettersBit | CBarNumber::kRepeatedBit;
        else if (a == "digits") flags = std::uint8_t(flags & ~CBarNumber::kLettersBit);
        else if (a == "enclosed") {
            // Boxed with a new enclosure's gaps and pen, as the bar-number dialog gives them.
            flags |= CBarNumber::kEnclosedBit;
            rec::Put<std::int16_t>(item, CBarNumber::kEnclosureGapX, CBarNumber::kDefaultEnclosureGap);
            rec::Put<std::int16_t>(item, CBarNumber::kEnclosureGapY, CBarNumber::kDefaultEnclosureGap);
            rec::Put<std::int16_t>(item, CBarNumber::kEnclosureValue, CBarNumber::kDefaultEnclosurePen);
        }
        else if (a == "hidden") item->SetFlagsB(std::uint8_t(item->FlagsB() | CBarItem::kHiddenBit));
        else if (a.rfind("first=", 0) == 0 && a.size() == 7) rec::Put<std::uint8_t>(item, CBarNumber::kFirstLetter, std::uint8_t(a[6]));
        else if (a.rfind("prefix=", 0) == 0 && a.size() >= 8 && a.size() <= 9) {
            rec::Put<std::uint8_t>(item, CBarNumber::kPrefix, std::uint8_t(a[7]));
            // The prefix has two bytes. "prefix=A" is 8 characters long and stores A and 0, while
            // "prefix=AB" is 9 long and stores both letters.
            rec::Put<std::uint8_t>(item, CBarNumber::kPrefix + 1, std::uint8_t(a.size() == 9 ? a[8] : 0));
        } else if (Option(a, "mode", &v) && v >= 0 && v <= 3) rec::Put<std::uint8_t>(item, CBarNumber::kShowMode, std::uint8_t(v));
        else if (Option(a, "every", &v) && v >= 0) rec::Put<std::int16_t>(item, CBarNumber::kInterval, std::int16_t(v));
        else if (Option(a, "anchor", &v) && v >= 0 && v <= 2) flags = std::uint8_t((flags & ~0x60) | (v << CBarNumber::kAnchorShift));
        else if (Option(a, "align", &v) && v >= 0 && v <= 2) flags = std::uint8_t((flags & ~0x18) | (v << CBarNumber::kAlignShift));
        else if (Option(a, "offset", &v)) rec::Put<std::int16_t>(item, CBarNumber::kNumberOffset, std::int16_t(v));
        else if (Option(a, "staff", &v) && v >= 0 && v < 256) rec::Put<std::uint8_t>(item, CBarNumber::kStaff, std::uint8_t(v));
        else if (Option(a, "x", &v)) rec::Put<std::int16_t>(item, CBarNumber::kXOffset, std::int16_t(v));
        else if (Option(a, "y", &v)) rec::Put<std::int16_t>(item, CBarNumber::kYOffset, std::int16_t(v));
        else throw ScriptError("bad option \"" + a + "\"");
    }
    // The gathered flags must be in the item before it is handed to the bar.
    item->SetFlags(flags);
    if (!bar->ReplaceBarNumberItem(item)) throw ScriptError("the bar-number item could not be placed");
    Relayout(score);
}

// barline B KIND: bar B's closing barline (3: a repeat end).
void RunBarline(Context& ctx, const Args& args) {
    NeedArgs(args, 2, 2, "barline B KIND");
    CScore& score = *ctx.Score().score;
    CBar* bar = score.GetBar(ArgIntIn(args, 0, "bar", 0, score.GetBarCount() - 1));
    // A kind outside 0-10 throws before SetClosingKind is called, so the bar keeps its old
    // barline.
    bar->SetClosingKind(ArgIntIn(args, 1, "kind", 0, 10));
    Relayout(score);
}

// print barnumbers: each bar whose number shows, with its text.
void RunPrintBarNumbers(Context& ctx, const Args& args) {
    NeedArgs(args, 0, 0, "print barnumbers");
    CScore& score = *ctx.Score().score;
    for (int b = 0; b < score.GetBarCount(); ++b) {
        CBar* bar = score.GetBar(b);
        // Two lookups with different jobs: the item found with false decides whether a number
        // shows and what it says, and the one found with true, which may be null, decides only the
        // "(hidden)" mark.
        auto* item = static_cast<CBarNumber*>(bar->GetBarNumberItem(false));
        if (!item || item->IsRemoved() || !item->ShowsAt(bar)) continue;
        CBarItem* own = bar->GetBarNumberItem(true);
        std::fprintf(ctx.out, "bar %d: %s%s\n", b, item->TextFor(bar).c_str(), own && own->IsHidden() ? " (hidden)" : "");
    }
}

// random N | off: every draw of the model's random source (an octave line's pairing byte) answers
// N from now on; off gives the C library's back.
int g_fixedDraw = 0;
// The random source is set as a plain function's address, which cannot carry a value, so the
// number to answer is kept in g_fixedDraw.
int FixedDraw() { return g_fixedDraw; }
void RunRandom(Context&, const Args& args) {
    NeedArgs(args, 1, 1, "random N|off");
    // A null source brings back the C library's draws.
    if (args[0] == "off") {
        g_model.randomSource = nullptr;
        return;
    }
    // Parsed before the source is switched, so a bad number leaves the present source in place.
    g_fixedDraw = ArgIntIn(args, 0, "draw", 0, 32767);
    g_model.randomSource = &FixedDraw;
}

// Each entry gives name, usage, help and function, in the order of Command's fields. The
// constructor registers them all, so a new command needs only a function and an entry here.
const CommandRegistrar signCommands{
    {"random", "N|off", "every draw of the random source (an octave line's pairing byte) answers N; off: the C "
     "library's again", RunRandom},
    {"ottava", "T B1 POS1 B2 POS2 KIND [y=N] [cont=N] [set1] [solid] [noline] [brackets]",
     "an octave line on track T from POS1 of bar B1 to POS2 of bar B2 (kind 0 up, 1 down, 2 two up)", RunOttavaSign},
    {"barnumber", "B [mode=N] [every=N] [letters] [repeated] [digits] [first=C] [enclosed] [anchor=N] [align=N] "
                  "[prefix=XY] [offset=N] [staff=N] [x=N] [y=N] [hidden]",
     "bar B's own bar-number item (its defaults, then the options)", RunBarNumber},
    {"barline", "B KIND", "bar B's closing barline kind (3 a repeat end)", RunBarline},
    {"print barnumbers", "", "each bar whose number shows, with its text", RunPrintBarNumbers},
};

}  // namespace
}  // namespace zelscript
