// Notes and their marks: `note` puts a note or chord (or a performance note) into a track bar
// and lays the chord out, `mark` adds a mark to one, `cycledots` cycles a note's dots. The item
// dump shows each note's value, dots and stem, and per head its position, column, dot offset,
// accidental and accidental offset.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Script.h"
#include "model/Bar.h"
#include "model/ModelGlobals.h"
#include "model/NoteMark.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "notation/NotationGlobals.h"
#include "notation/Note.h"

namespace zelscript {
namespace {

// Turns script words into notes, marks and dot changes. A new note is assembled in a local buffer:
// header fields first, then the options, then the heads, because a head's default duration is read
// from the note once its options are set. The buffer goes to InsertCopy, and the chord layout runs
// on the item that comes back, not on the buffer. The mark and cycledots commands work on a record
// already in the track bar, found by index and checked for its kind before it is cast. Malformed
// text and refused inserts surface as ScriptError.
int Number(const std::string& text, std::size_t* at, const std::string& whole) {
    const char* start = text.c_str() + *at;
    char* end = nullptr;
    // strtol accepts a sign and stops at the first character that is no digit: for "-3#2" from
    // index 0 it gives -3, and *at moves to 2, onto the '#'.
    const long v = std::strtol(start, &end, 10);
    // Nothing was consumed, as with a letter that lacks its number or the empty head in "4,,6".
    // The message quotes the whole head, not the remainder.
    if (end == start) throw ScriptError("bad head \"" + whole + "\"");
    *at += std::size_t(end - start);
    return int(v);
}

// A head: its staff position, then any of #N (accidental N shown), p (the accidental in
// parentheses), ( (the head in parentheses), sN (shape), xN (cross-staff offset), oN
// (accidental offset), vN (play voice), kN (velocity, 80 unless given), dN (play duration), tN
// (start offset), i (invisible), * (selected), mN (the MIDI pitch; else 60 plus the position),
// f (accidental forced), < (a tie ends here), > (a tie starts here).
void ParseHead(const std::string& text, NoteHead* head, int duration) {
    std::size_t at = 0;
    // The position has no letter and must come first. The defaults set next have to precede the
    // loop, since the letters overwrite them: "4" alone gets pitch 64, while "4m61" ends with
    // pitch 61.
    head->SetPosition(Number(text, &at, text));
    head->SetPitch(60 + head->Position());
    head->SetDuration(std::uint16_t(duration));
    head->SetByte(NoteHead::kVelocity, 80);
    while (at < text.size()) {
        // The index steps past the letter here, so Number starts right at its digits. Letters
        // apply from left to right, and the later of two equal ones stands.
        const char c = text[at++];
        switch (c) {
        case '#':
            head->SetAccidental(Number(text, &at, text));
            head->SetBits(NoteHead::kAccByte, NoteHead::kAccShown, true);
            break;
        case 'p': head->SetBits(NoteHead::kAccByte, NoteHead::kAccParens, true); break;
        case '(': head->SetBits(NoteHead::kLinkByte, NoteHead::kParenthesized, true); break;
        case 's': head->SetShape(Number(text, &at, text)); break;
        case 'x': head->SetCrossStaffOffset(Number(text, &at, text)); break;
        case 'o': head->SetAccidentalOffset(std::uint8_t(Number(text, &at, text))); break;
        // Numbers out of range are folded here and in the next cases, not refused: v17 is masked
        // to 1, k200 is clamped to 127, and m128 further down wraps to 0.
        case 'v': head->SetByte(NoteHead::kPlayVoice, std::uint8_t(Number(text, &at, text) & 0x0F)); break;
        case 'k': head->SetByte(NoteHead::kVelocity, std::uint8_t(std::clamp(Number(text, &at, text), 1, 127))); break;
        case 'd': head->SetDuration(std::uint16_t(Number(text, &at, text))); break;
        case 't': head->SetStartOffset(std::int16_t(Number(text, &at, text))); break;
        case 'i': head->SetBits(NoteHead::kShapeByte, NoteHead::kInvisible, true); break;
        case '*': head->SetBits(NoteHead::kShapeByte, NoteHead::kSelected, true); break;
        case 'm': head->SetPitch(Number(text, &at, text) & 0x7F); break;
        case 'f': head->SetBits(NoteHead::kAccByte, NoteHead::kAccForced, true); break;
        case '<': head->SetBits(NoteHead::kLinkByte, NoteHead::kTieEnd, true); break;
        case '>': head->SetBits(NoteHead::kLinkByte, NoteHead::kTieStart, true); break;
        default: throw ScriptError("bad head \"" + text + "\"");
        }
    }
}

// Appends the pieces to out without clearing it. Empty pieces are kept, so "4,,6" gives three and
// an empty text gives one; a caller gets at least one piece.
void Split(const std::string& text, char sep, std::vector<std::string>* out) {
    std::size_t from = 0;
    for (;;) {
        const std::size_t to = text.find(sep, from);
        out->push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
}

void RunNote(Context& ctx, const Args& args) {
    static const char* usage = "note T B TIME VALUE HEAD[,HEAD...] [options]";
    NeedArgs(args, 5, 40, usage);
    CTrkBar* trkBar = CurrentTrkBar(ctx, ArgInt(args, 0, "track"), ArgInt(args, 1, "bar"));
    const int time = ArgIntIn(args, 2, "time", 0, 32767);
    const int value = ArgIntIn(args, 3, "value", 0, 8);
    std::vector<std::string> heads;
    Split(args[4], ',', &heads);
    if (heads.size() > 255) throw ScriptError("at most 255 heads");
    // Looked up ahead of the option loop because it decides which class is constructed; the loop
    // later just skips the word.
    const bool perf = std::find(args.begin(), args.end(), "perf") != args.end();
    // One block holds the fixed part and then a NoteHead per head, so the head count must be known
    // first. The vector owns the storage and must not be resized while note is in use.
    std::vector<std::uint8_t> bytes(CRawNote::kHeads + NoteHead::kSize * heads.size(), 0);
    CRawNote* note = perf ? CRawNote::Construct(bytes.data()) : CNote::Construct(bytes.data());
    note->SetHeadCountField(int(heads.size()));
    note->CBaseItem::SetSize(std::int16_t(bytes.size()));
    note->SetNoteValue(value);
    note->SetTimeField(std::int16_t(time));
    CBar* bar = g_model.currentBar;
    // The horizontal position is derived from the time within the current bar, and is 0 when there
    // is no current bar.
    note->SetPositionField(bar ? bar->TickToFraction(time, false) : 0);
    bool keep = false;
    // Options apply in the order written, so of "up" and "down" the later one stands. The voice is
    // masked to three bits: voice=9 stores 1.
    for (std::size_t i = 5; i < args.size(); ++i) {
        const std::string& a = args[i];
        int v = 0;
        if (a == "up") note->SetStemUpBit(true);
        else if (a == "down") note->SetStemUpBit(false);
        else if (a == "grace") note->SetFlagBit(CRawHead::kGraceBit, true);
        else if (a == "slash") note->SetFlagBit(CRawHead::kSlashBit, true);
        else if (a == "beamed") note->SetFlagBit(CRawHead::kBeamedBit, true);
        else if (a == "stemless") note->SetNoteFlags(std::uint8_t(note->NoteFlags() | CRawNote::kStemless));
        else if (a == "shifted") note->SetNoteFlags(std::uint8_t(note->NoteFlags() | CRawNote::kShiftedRight));
        else if (a == "keep") keep = true;
        else if (a == "perf") continue;
        else if (Option(a, "dots", &v)) note->SetDotCount(v);
        else if (Option(a, "voice", &v)) note->SetVoice(v & 7);
        else if (Option(a, "scale", &v)) note->CBaseItem::SetScale(std::uint8_t(v));
        else if (Option(a, "stem", &v)) note->SetStemLength(v);
        else throw ScriptError("unknown option \"" + a + "\"");
    }
    // Read after the loop so that the value and options such as dots are already set. It is the
    // default for each head, which a head's own dN replaces.
    const int duration = int(note->GetDuration());
    for (std::size_t k = 0; k < heads.size(); ++k) ParseHead(heads[k], note->Head(int(k)), duration);
    CBarItem* placed = trkBar->InsertCopy(note);
    if (!placed) throw ScriptError("the note could not be inserted");
    // This switch is global, so it is changed for this one layout and then put back; otherwise
    // "keep" would carry over to later commands. A refused insert throws before the switch is
    // touched.
    const bool wasKept = g_notation.keepAccidentalOffsets;
    g_notation.keepAccidentalOffsets = keep;
    placed->LayoutChord();
    g_notation.keepAccidentalOffsets = wasKept;
}

// A mark of a code on record INDEX, with options: flip, hidden, variant, x=N, y=N (offsets in
// 1/120 space), arrows=N, style=N, end=DX:DY (a line mark's end), cont=BARS:POS (a continuation
// line to a column BARS bars on), acc=N (an ornament's accidental), char=N (a character mark).
void RunMark(Context& ctx, const Args& args) {
    static const char* usage = "mark T B INDEX CODE [options]";
    NeedArgs(args, 4, 20, usage);
    CTrkBar* trkBar = CurrentTrkBar(ctx, ArgInt(args, 0, "track"), ArgInt(args, 1, "bar"));
    CBarItem* item = ItemAt(trkBar, ArgInt(args, 2, "index"));
    // Rests are accepted here as well as notes. The check must stay ahead of the cast to CRawHead
    // at the end.
    if (!item->IsNoteRestOrRawNote()) throw ScriptError("item " + args[2] + " is not a note or rest");
    const int code = ArgIntIn(args, 3, "code", 0, 255);
    // A zeroed scratch record, larger than the mark may need: the size field is set from the class
    // of the code, not from this array. Init comes before the options so that they override what
    // it sets.
    std::uint8_t bytes[64] = {};
    auto* mark = reinterpret_cast<NoteMark*>(bytes);
    mark->Init(code);
    mark->SetCode(std::uint8_t(code));
    mark->SetSize(std::int16_t(NoteMark::ClassSize(code)));
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& a = args[i];
        int v = 0, p = 0, q = 0;
        // Bits are added to those already set, so several flag options can be combined.
        auto flag = [&](std::uint8_t bit) { mark->SetFlags(std::uint8_t(mark->Flags() | bit)); };
        // The arrows option below replaces bits 4 and 5 instead of adding to them: arrows=2 gives
        // 0x20. Bit 4 is also the one "variant" sets, so the order of these two options matters.
        if (a == "flip") flag(0x04);
        else if (a == "hidden") flag(0x01);
        else if (a == "variant") flag(0x10);
        else if (Option(a, "x", &v)) mark->SetXOffset(std::int16_t(v));
        else if (Option(a, "y", &v)) mark->SetYOffset(std::int16_t(v));
        else if (Option(a, "arrows", &v)) mark->SetFlags(std::uint8_t((mark->Flags() & ~0x30) | ((v & 3) << 4)));
        else if (Option(a, "style", &v)) mark->SetByte(NoteMark::kSetting41, std::uint8_t(v));
        else if (Option(a, "acc", &v)) mark->SetByte(NoteMark::kByte52, std::uint8_t(v));
        else if (Option(a, "char", &v)) mark->SetCharacter(std::uint16_t(v));
        else if (PairOption(a, "end", &p, &q)) {
            // The first number goes to the start word and the second to the end word: end=30:-6
            // stores 30, then -6.
            mark->SetWord(NoteMark::kExtentStart, std::int16_t(p));
            mark->SetWord(NoteMark::kExtentEnd, std::int16_t(q));
        } else if (PairOption(a, "cont", &p, &q)) {
            // The flag and both words belong together: cont=2:512 sets bit 0x02, puts 2 at offset
            // 44 and 512 at offset 46.
            flag(0x02);
            mark->SetWord(44, std::int16_t(p));
            mark->SetWord(46, std::int16_t(q));
        } else {
            throw ScriptError("unknown option \"" + a + "\"");
        }
    }
    if (!static_cast<CRawHead*>(item)->AddMark(*mark)) throw ScriptError("the mark could not be added");
}

void RunCycleDots(Context& ctx, const Args& args) {
    NeedArgs(args, 3, 3, "cycledots T B INDEX");
    CTrkBar* trkBar = CurrentTrkBar(ctx, ArgInt(args, 0, "track"), ArgInt(args, 1, "bar"));
    CBarItem* item = ItemAt(trkBar, ArgInt(args, 2, "index"));
    // Stricter than the mark command: a rest is refused here.
    if (!item->IsNoteOrRawNote()) throw ScriptError("item " + args[2] + " is not a note");
    static_cast<CRawHead*>(item)->CycleDots();
}

// The table is handed over during static initialisation. Each handler checks its own argument
// count and options, so a changed option needs its help text here changed as well.
const CommandRegistrar noteCommands{
    {"note", "T B TIME VALUE HEAD[,HEAD...] [options]",
     "a note in track T's bar B at TIME ticks of value code VALUE, laid out; a head is a staff position "
     "followed by #N (accidental), p, (, sN, xN, oN, vN, kN (velocity), dN, tN, i, *; options up, down, dots=N, grace, slash, "
     "beamed, stemless, shifted, voice=N, scale=N, stem=N, keep (accidental offsets kept), perf (a performance "
     "note)",
     RunNote},
    {"mark", "T B INDEX CODE [options]",
     "a mark of CODE on record INDEX of track T's bar B; options flip, hidden, variant, x=N, y=N, arrows=N, "
     "style=N, end=DX:DY, cont=BARS:POS, acc=N, char=N",
     RunMark},
    {"cycledots", "T B INDEX", "cycles the dots of record INDEX (0, 1, 2, 3, 0)", RunCycleDots},
};


}  // namespace
}  // namespace zelscript
