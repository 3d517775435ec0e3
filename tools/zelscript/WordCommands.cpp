// Texts, page texts, lyric lines and syllables, and symbols, made through their creation paths.
// Script texts are UTF-8; the records hold them in the program's code page.
#include <cstring>
#include <string>
#include <vector>

#include "Script.h"
#include "framework/CodePage.h"
#include "model/Bar.h"
#include "model/ItemArray.h"
#include "model/Lyric.h"
#include "model/ModelGlobals.h"
#include "model/Score.h"
#include "model/Symbol.h"
#include "model/Text.h"
#include "model/TrkBar.h"

namespace zelscript {
namespace {

// Takes the font by value and returns it with the field named by the word replaced, so callers
// feed the result back in and face, size and style words add up over their loops. A word that
// names none of the three returns the font unchanged, which is why callers ask IsFontOption first.
FontRef FontOption(const std::string& a, FontRef font) {
    int v = 0;
    // The casts keep the low bits instead of rejecting a large number: face=65537 becomes 1 here,
    // and style=257 becomes 1 in its eight bits.
    if (Option(a, "face", &v)) font.face = std::uint16_t(v);
    if (Option(a, "size", &v)) font.size = std::uint16_t(v);
    if (Option(a, "style", &v)) font.style = std::uint8_t(v);
    return font;
}

// Parses the word only to recognise it and drops the value; FontOption parses it again. Keeping
// the test apart lets the option loops fall through to their usage error on an unknown word.
bool IsFontOption(const std::string& a) {
    int v = 0;
    return Option(a, "face", &v) || Option(a, "size", &v) || Option(a, "style", &v);
}

// Stamps time and position into the caller's record, then inserts it into the track's bar. Callers
// build the record in a local buffer, so anything done afterwards must use the returned item, as
// RunLyricSyllable does. A failed insertion throws, so the result is never null.
CBarItem* Place(Context& ctx, CBarItem* record, int track, int bar, int time) {
    CTrkBar* trkBar = CurrentTrkBar(ctx, track, bar);
    // Callers limit time to 0-32767, so the cast to sixteen bits keeps its value.
    record->SetTimeField(std::int16_t(time));
    CBar* b = ctx.Score().score->GetBar(bar);
    // The position is derived from the time by the bar itself; without a bar it is 0.
    record->SetPositionField(b ? b->TickToFraction(time, false) : 0);
    CBarItem* placed = trkBar->InsertCopy(record);
    if (!placed) throw ScriptError("the record could not be inserted");
    return placed;
}

// text T B TIME "TEXT" [kind=K] [framed] [opaque] [align=A] [system] [x=X] [y=Y] [face= size= style=]
void RunText(Context& ctx, const Args& args) {
    static const char* usage = "text T B TIME \"TEXT\" [kind=K] [framed] [opaque] [align=A] [system] [x=X] [y=Y] [face=F size=S style=B]";
    NeedArgs(args, 4, 16, usage);
    const int track = ArgInt(args, 0, "track");
    const int bar = ArgInt(args, 1, "bar");
    const int time = ArgIntIn(args, 2, "time", 0, 32767);
    const std::string text = fw::FromUtf8(args[3]);
    int kind = CText::kBarText, align = 0, x = 0, y = 0, v = 0;
    bool framed = false, opaque = false, system = false;
    FontRef font{0, 12, 0, 0};
    // Options may come in any order and a repeated one takes its last value. An unknown word
    // throws here, before a record is made or the score touched.
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Masked to two bits rather than range-checked: kind=5 gives 1.
        if (Option(a, "kind", &v)) kind = v & 3;
        else if (Option(a, "align", &v)) align = v & 3;
        else if (Option(a, "x", &v)) x = v;
        else if (Option(a, "y", &v)) y = v;
        else if (a == "framed") framed = true;
        else if (a == "opaque") opaque = true;
        else if (a == "system") system = true;
        else if (IsFontOption(a)) font = FontOption(a, font);
        else throw ScriptError(std::string("usage: ") + usage);
    }
    // Sized from the text after its conversion to the code page, since that is the form stored.
    // The buffer lives only until this function returns.
    std::vector<std::uint8_t> bytes(std::size_t(CText::PlainSize(text.c_str())) + 8);
    // A marking text gets its frame even without the framed word.
    CText* t = CText::MakePlain(bytes.data(), int(bytes.size()), CText::kTypeCode, kind, text.c_str(), font,
                                framed || kind == CText::kMarkingText);
    if (!t) throw ScriptError("the text is too long");
    // Alignment sits in bits 3 and 4, so align=2 adds 16. The value is ORed onto the flags
    // MakePlain left, so those survive the write back.
    std::uint8_t flags = std::uint8_t(t->TextFlags() | (align << 3) | (opaque ? CText::kOpaqueBit : 0));
    rec::Put(t, CText::kFlags, flags);
    if (system) rec::Put(t, CText::kPlacement, CText::kSystemTextBit);
    t->SetX(x);
    t->SetY(y);
    // Asked of the finished record, after kind, flags and placement are written. A text that is
    // not a track text goes among the bar's own items, and the track argument then plays no part.
    if (!t->IsTrackText()) {
        CurrentTrkBar(ctx, 0, bar);
        t->SetTimeField(std::int16_t(time));
        CBar* b = ctx.Score().score->GetBar(bar);
        t->SetPositionField(b->TickToFraction(time, false));
        // Time and position are filled in before this sorted insertion, the same two fields Place
        // sets for track items.
        if (!b->InsertItemSorted(t)) throw ScriptError("the text could not be inserted");
        return;
    }
    Place(ctx, t, track, bar, time);
}

// pagetext "TEXT" PAGE [filter=F] [anchor=A] [bottom] [x=X] [y=Y] [framed] [face= size= style=]
void RunPageText(Context& ctx, const Args& args) {
    static const char* usage = "pagetext \"TEXT\" PAGE [filter=F] [anchor=A] [bottom] [x=X] [y=Y] [framed] [face=F size=S style=B]";
    NeedArgs(args, 2, 12, usage);
    const std::string text = fw::FromUtf8(args[0]);
    const int page = ArgIntIn(args, 1, "page", 0, 32767);
    int filter = 0, anchor = 0, x = 0, y = 0, v = 0;
    bool bottom = false, framed = false;
    FontRef font{0, 12, 0, 0};
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Three bits for the filter and two for the anchor match the room they get in the
        // placement byte below; filter=9 becomes 1.
        if (Option(a, "filter", &v)) filter = v & 7;
        else if (Option(a, "anchor", &v)) anchor = v & 3;
        else if (Option(a, "x", &v)) x = v;
        else if (Option(a, "y", &v)) y = v;
        else if (a == "bottom") bottom = true;
        else if (a == "framed") framed = true;
        else if (IsFontOption(a)) font = FontOption(a, font);
        else throw ScriptError(std::string("usage: ") + usage);
    }
    std::vector<std::uint8_t> bytes(std::size_t(CText::PlainSize(text.c_str())) + 8);
    // Here the marking kind stands for the bottom word and, unlike in RunText, does not bring a
    // frame with it; only framed does.
    CText* t = CText::MakePlain(bytes.data(), int(bytes.size()), CText::kPageTypeCode,
                                bottom ? CText::kMarkingText : CText::kPageText, text.c_str(), font, framed);
    if (!t) throw ScriptError("the text is too long");
    // Filter takes bits 3-5 and anchor bits 6-7: filter=2 with anchor=1 gives 16 + 64 = 80. The
    // largest values give 56 + 192 = 248, so the byte cannot overflow.
    rec::Put(t, CText::kPlacement, std::uint8_t((filter << 3) | (anchor << 6)));
    rec::Put(t, CText::kPageNumber, std::int16_t(page));
    t->SetX(x);
    t->SetY(y);
    // A page text belongs to the score's own array and has a page number in place of a bar and
    // time.
    if (!ctx.Score().score->GetPageTextArray()->Add(t)) throw ScriptError("the page text could not be added");
}

// lyricline "SYL SYL ..." [face= size= style=]: a lyric line whose entries are the words.
void RunLyricLine(Context& ctx, const Args& args) {
    static const char* usage = "lyricline \"SYLLABLE ...\" [face=F size=S style=B]";
    NeedArgs(args, 1, 4, usage);
    FontRef font{0, 12, 0, 0};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!IsFontOption(args[i])) throw ScriptError(std::string("usage: ") + usage);
        font = FontOption(args[i], font);
    }
    const std::string text = fw::FromUtf8(args[0]);
    std::vector<std::string> words;
    // Splits at single spaces and skips empty pieces, so runs of spaces add no entries: with two
    // spaces between "la" and "le", the search yields "la", an empty piece at 3 that is dropped,
    // then "le" from 4.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find(' ', at);
        const std::string w = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!w.empty()) words.push_back(w);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // Reached by an empty argument or one made only of spaces.
    if (words.empty()) throw ScriptError("a lyric line needs a syllable");
    // These pointers borrow from the strings in words, so words must not grow or change until Make
    // has read them.
    std::vector<const char*> list;
    for (const std::string& w : words) list.push_back(w.c_str());
    // Room for the fixed part, the text, 14 bytes per word and 16 spare: "la le" asks for 5 + 16 +
    // 28 = 49 bytes beyond the fixed size.
    std::vector<std::uint8_t> bytes(std::size_t(CLyricLine::kFixedSize + text.size() + 16 + 14 * words.size()));
    CLyricLine* line = CLyricLine::Make(bytes.data(), int(bytes.size()), list.data(), int(list.size()), font);
    if (!line) throw ScriptError("the lyric line is too long");
    CLyricArray* lines = ctx.Score().score->GetLyricArray();
    if (!lines->Add(line)) throw ScriptError("the lyric line could not be added");
    // The count is read after the addition, so the first line of an empty array prints 0. The
    // lyric command takes such an index as LINE.
    std::fprintf(ctx.out, "lyric line %d: %d syllables\n", lines->GetCount() - 1, int(words.size()));
}

// lyric T B TIME LINE INDEX [verse=V] [hyphen] [extender] [left] [number]: a syllable without
// text of its own, filled from its line as a read score's are.
void RunLyricSyllable(Context& ctx, const Args& args) {
    static const char* usage = "lyric T B TIME LINE INDEX [verse=V] [voice=V] [hyphen] [extender] [left] [number]";
    NeedArgs(args, 5, 11, usage);
    const int track = ArgInt(args, 0, "track");
    const int bar = ArgInt(args, 1, "bar");
    const int time = ArgIntIn(args, 2, "time", 0, 32767);
    const int line = ArgIntIn(args, 3, "line", 0, 32767);
    const int index = ArgIntIn(args, 4, "index", 0, 32767);
    int verse = 0, voice = 0, v = 0;
    std::uint8_t flags = 0;
    for (std::size_t i = 5; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The verse is passed on as given, while the voice is cut to three bits, so voice=9
        // becomes 1.
        if (Option(a, "verse", &v)) verse = v;
        else if (Option(a, "voice", &v)) voice = v & 7;
        else if (a == "hyphen") flags |= CLyric::kHyphenBit;
        else if (a == "extender") flags |= CLyric::kExtenderBit;
        else if (a == "left") flags |= CLyric::kLeftAlignedBit;
        else if (a == "number") flags |= CLyric::kVerseNumberBit;
        else throw ScriptError(std::string("usage: ") + usage);
    }
    std::uint8_t bytes[CLyric::kFixedSize + 2] = {};
    CLyric* l = CLyric::Make(bytes, line, index, verse, "", FontRef{});
    l->SetLyricFlags(flags);
    // The voice is moved up to its place in the second flags byte, apart from the hyphen,
    // extender, alignment and number bits set above.
    l->SetFlagsB(std::uint8_t(voice << CBarItem::kVoiceShift));
    auto* placed = static_cast<CLyric*>(Place(ctx, l, track, bar, time));
    CTrkBar* trkBar = CurrentTrkBar(ctx, track, bar);
    // The syllable must already be in its track bar, which is passed along with the score's lines.
    // The result replaces the earlier pointer, and both checks below rely on the new one.
    placed = CLyric::SyncFromLine(placed, trkBar, ctx.Score().score->GetLyricArray());
    if (!placed) throw ScriptError("the syllable could not be filled");
    // A removed syllable is reported in the output but does not stop the script.
    if (placed->IsRemoved()) std::fprintf(ctx.out, "syllable removed\n");
}

// symbol T B TIME CHAR [music] [centred] [barline] [x=X] [y=Y] [face= size= style=]
void RunSymbol(Context& ctx, const Args& args) {
    static const char* usage = "symbol T B TIME CHAR [music] [centred] [barline] [x=X] [y=Y] [face=F size=S style=B]";
    NeedArgs(args, 4, 12, usage);
    const int track = ArgInt(args, 0, "track");
    const int bar = ArgInt(args, 1, "bar");
    const int time = ArgIntIn(args, 2, "time", 0, 32767);
    const int character = ArgIntIn(args, 3, "character", 0, 255);
    std::uint8_t flags = 0;
    int x = 0, y = 0, v = 0;
    FontRef font{0, 24, 0, 0};
    // The flag words are ORed together, so they combine freely and repeating one changes nothing.
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "music") flags |= CSymbol::kMusicFontBit;
        else if (a == "centred") flags |= CSymbol::kCentredBit;
        else if (a == "barline") flags |= CSymbol::kBarLineBit;
        else if (Option(a, "x", &v)) x = v;
        else if (Option(a, "y", &v)) y = v;
        else if (IsFontOption(a)) font = FontOption(a, font);
        else throw ScriptError(std::string("usage: ") + usage);
    }
    // A symbol holds one character code and no text, so a fixed-size array is enough.
    std::uint8_t bytes[CSymbol::kSize] = {};
    CSymbol* s = CSymbol::Make(bytes, character, font, flags);
    s->SetX(x);
    s->SetY(y);
    // The barline word decides the destination: such a mark joins the bar's own items and ignores
    // the track, while other symbols go through Place.
    if (s->IsBarLineMark()) {
        CurrentTrkBar(ctx, 0, bar);
        s->SetTimeField(std::int16_t(time));
        CBar* b = ctx.Score().score->GetBar(bar);
        s->SetPositionField(b->TickToFraction(time, false));
        if (!b->InsertItemSorted(s)) throw ScriptError("the symbol could not be inserted");
        return;
    }
    Place(ctx, s, track, bar, time);
}

// The handlers are private to this file and are reached through this table. Each entry gives a
// name, its arguments, a help text and the handler; the argument text repeats the handler's own
// usage string, so a new option has to be added to both.
const CommandRegistrar wordCommands{
    {"text", "T B TIME \"TEXT\" [kind=K] [framed] [opaque] [align=A] [system] [x=X] [y=Y] [face=F size=S style=B]",
     "a single-font text of kind K (0 bar, 1 staff, 2 marking: framed) in track T's bar B at TIME; a staff or marking "
     "text with system goes among the bar's own items",
     RunText},
    {"pagetext", "\"TEXT\" PAGE [filter=F] [anchor=A] [bottom] [x=X] [y=Y] [framed] [face=F size=S style=B]",
     "a page text for page number PAGE shown by filter F (0 that page, 1 every, 2 odd, 3 even, 4 from it on), anchored "
     "left, centred or right (0-2), measured from the margin's bottom with bottom",
     RunPageText},
    {"lyricline", "\"SYLLABLE ...\" [face=F size=S style=B]",
     "a lyric line of the score whose syllables are the words (\"-\" and \"_\" entries give hyphens and extenders); "
     "prints its index",
     RunLyricLine},
    {"lyric", "T B TIME LINE INDEX [verse=V] [voice=V] [hyphen] [extender] [left] [number]",
     "a syllable of entry INDEX of lyric line LINE in track T's bar B at TIME, filled from its line as after a read",
     RunLyricSyllable},
    {"symbol", "T B TIME CHAR [music] [centred] [barline] [x=X] [y=Y] [face=F size=S style=B]",
     "a symbol of character CHAR (music: a music-font glyph; barline: a bar-line mark among the bar's own items)",
     RunSymbol},
};

}  // namespace
}  // namespace zelscript
