/*
 * Turns typed lyric text into syllables under the notes of one voice and verse, and turns stored
 * syllables back into text. Scan cuts the text into tokens, BuildLine packs text, style runs and
 * tokens into a line record, and LoadText goes the other way, from the bars to text that Scan can
 * read. The entering task first pairs tokens with notes without writing, then saves the bars it
 * will touch, marks the old syllables removed and inserts new ones. The deleting task only marks.
 * Both save a bar before changing it, so a failure can be rolled back.
 */
#include "model/LyricFlow.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "model/Bar.h"
#include "model/BarItem.h"
#include "model/Lyric.h"
#include "model/ItemFactory.h"
#include "model/Record.h"
#include "model/Score.h"
#include "model/TrkBar.h"
#include "model/TrkBarFinders.h"
#include "model/ScoreDocument.h"

namespace {

// The fallback stands in when the string resource gives no text. Scan and LoadText both get their
// marks here, so text that one writes is understood by the other.
std::string Marker(int id, const char* fallback) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text.empty() ? std::string(fallback) : text;
}

// Bytes of the space at i: an ASCII space, a line break or the double-byte ideographic space.
int SpaceLength(const std::string& s, std::size_t i) {
    if (s[i] == ' ' || s[i] == '\r' || s[i] == '\n') return 1;
    // Both bytes must be present; a single 0xA1 at the end of the text is not a space.
    if (i + 1 < s.size() && std::uint8_t(s[i]) == 0xA1 && std::uint8_t(s[i + 1]) == 0xA1) return 2;
    return 0;
}

// A lead byte that ends the string counts as one byte, so a walk over the text never steps past
// its end.
std::size_t CharLength(const std::string& s, std::size_t i) {
    return fw::IsLeadByte(std::uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// Run starts and token ranges count characters while byte offsets count bytes: a double-byte
// character followed by "a" is 3 bytes but 2 characters.
int CountChars(const std::string& s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) ++n;
    return n;
}

// The size is tested before the verse is read, because a short record does not reach offset 28.
bool IsVerseSyllable(const CBarItem* r, int voice, int verse) {
    return r->IsLyric() && r->VoiceField() == voice && r->RecordSizeField() >= CLyric::kFixedSize &&
           static_cast<const CLyric*>(r)->GetVerse() == verse;
}

bool SameFont(const FontRef& a, const FontRef& b) {
    return a.face == b.face && a.size == b.size && a.style == b.style;
}

// Whether a bar closes its system (the next bar starts another), or is the score's last.
bool EndsSystem(CScore* score, int bar) {
    CBar* b = score->GetBar(bar);
    return !b || b->IsLastInLine() || bar + 1 >= score->GetBarCount();
}

}  // namespace

namespace lyricflow {

// Walks the text once, with i counting bytes and ch counting characters. A syllable is gathered in
// cur and stored when a mark, a space or the end closes it. "glo-ri a" gives the syllable "glo", a
// hyphen, "ri" with its word end set, and "a", whose word end stays clear because no space
// follows.
std::vector<LyricToken> Scan(const std::string& text, const std::vector<LyricRun>& runs,
                             const std::function<bool(int face)>& japanese) {
    const std::string extender = Marker(kExtenderString, "_"), hyphen = Marker(kHyphenString, "-"),
                      join = Marker(kJoinString, "^");
    std::vector<LyricToken> tokens;
    LyricToken cur;
    bool building = false, joinPending = false;
    std::size_t run = 0;
    // The word end is set only when white space closes the syllable. Flow relies on this to tell
    // an extender typed right at a word from one typed after a space.
    const auto flush = [&](bool wordEnd) {
        if (!building) return;
        cur.wordEnd = wordEnd;
        tokens.push_back(cur);
        building = false;
        joinPending = false;
    };
    const auto emit = [&](LyricToken::Kind kind, int ch, std::size_t byte) {
        LyricToken t;
        t.kind = kind;
        t.first = ch;
        t.end = ch + 1;
        t.byteOffset = int(byte);
        t.run = int(run);
        tokens.push_back(t);
    };
    // An empty mark must never match: the comparison would succeed everywhere and the loop would
    // stop moving forward.
    const auto matches = [&](std::size_t i, const std::string& m) { return !m.empty() && text.compare(i, m.size(), m) == 0; };
    int ch = 0;
    for (std::size_t i = 0; i < text.size();) {
        while (run + 1 < runs.size() && runs[run + 1].first <= ch) ++run;
        // Decided anew at each position, since the text can change font in the middle. Without
        // runs or without the callback, no text is treated as Japanese.
        const bool jp = japanese && !runs.empty() && japanese(runs[run].font.face);
        if (matches(i, hyphen)) {
            flush(false);
            emit(LyricToken::kHyphen, ch, i);
            // Bytes and characters advance separately because a mark from the resources may be
            // longer than one byte.
            i += hyphen.size();
            ch += CountChars(hyphen);
            continue;
        }
        if (matches(i, extender)) {
            flush(false);
            emit(LyricToken::kExtender, ch, i);
            i += extender.size();
            ch += CountChars(extender);
            // A full stop right after an extender goes with it.
            if (i < text.size() && text[i] == '.') {
                ++i;
                ++ch;
            }
            continue;
        }
        if (const int space = SpaceLength(text, i)) {
            // A line break is CR LF or either alone: one word end.
            std::size_t n = std::size_t(space);
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') n = 2;
            // The first space after a syllable only closes it. A further one makes an empty slot,
            // which uses up a note: "a  b" leaves the second note bare and puts "b" on the third.
            // After an extender a space adds nothing.
            if (building) {
                flush(true);
            } else if (tokens.empty() || tokens.back().kind != LyricToken::kExtender) {
                emit(LyricToken::kEmptySlot, ch, i);
            }
            i += n;
            ++ch;
            continue;
        }
        if (jp && building && matches(i, join)) {
            // "^" between two characters joins them into one syllable.
            i += join.size();
            ch += CountChars(join);
            // Makes the next character skip the flush below, so it is appended to the open
            // syllable.
            joinPending = true;
            continue;
        }
        const std::size_t n = CharLength(text, i);
        // In Japanese text each character is a syllable of its own unless a join came before it:
        // A, B, "^", C gives A and BC.
        if (jp && building && !joinPending) flush(false);
        if (!building) {
            // The token takes its start and its style run from its first character; later
            // characters only extend its text and end.
            cur = LyricToken{};
            cur.first = ch;
            cur.byteOffset = int(i);
            cur.run = int(run);
            building = true;
        }
        cur.text.append(text, i, n);
        cur.end = ch + 1;
        joinPending = false;
        i += n;
        ++ch;
    }
    flush(false);
    return tokens;
}

namespace {
// The text's room in a line record: with its terminating zero, rounded up to even.
std::size_t TextRoom(const std::string& text) { return (text.size() + 1 + 1) & ~std::size_t(1); }

// The 8 bytes of "glo-ri a" take 10 with the zero and rounding, so with one run and 4 tokens the
// record is 50 + 10 + 2 + 8 + 24 = 94 bytes.
std::size_t LineSize(const std::string& text, std::size_t runs, std::size_t tokens) {
    return std::size_t(CLyricLine::kFixedSize) + TextRoom(text) + 2 + CLyricLine::kRunSize * runs +
           CLyricLine::kEntrySize * tokens;
}
}  // namespace

// The record's size is kept in a signed 16-bit field, which sets the first limit; the entry count
// is a word, which sets the second.
bool LineFits(const std::string& text, std::size_t runs, std::size_t tokens) {
    return LineSize(text, runs, tokens) <= 0x7FFF && tokens <= 0xFFFF;
}

// On failure the output is left empty, so a caller never sees a half-built record.
bool BuildLine(std::vector<std::uint8_t>& out, const LyricPlace& place, const std::string& text,
               const std::vector<LyricRun>& runs, const std::vector<LyricToken>& tokens, bool japaneseText) {
    out.clear();
    if (int(runs.size()) > kMaxRuns || !LineFits(text, runs.size(), tokens.size())) return false;
    const int textLength = int(TextRoom(text));
    const std::size_t size = LineSize(text, runs.size(), tokens.size());
    // The zero fill also provides the text's terminator and pad byte, as only the characters
    // themselves are copied in.
    out.assign(size, 0);
    auto* line = static_cast<CLyricLine*>(ConstructClass(CLyricLine::kTypeCode, out.data()));
    if (!line) {
        out.clear();
        return false;
    }
    line->CBaseItem::SetSize(std::int16_t(size));
    rec::Put(line, 8, std::uint8_t(place.voice));
    rec::Put(line, 9, std::uint8_t(place.verse));
    rec::Put(line, 10, std::int16_t(place.bar));
    rec::Put(line, 12, std::uint8_t(place.track));
    rec::Put(line, 13, std::uint8_t(japaneseText ? 1 : 0));
    rec::Put(line, CLyricLine::kEntryCount, std::uint16_t(tokens.size()));
    // The stored length includes the terminator and padding. It must be in place before GetTextEnd
    // is called, which finds the run table from it.
    rec::Put(line, CLyricLine::kTextLength, std::uint16_t(textLength));
    std::memcpy(line->GetText(), text.data(), text.size());
    std::uint8_t* p = line->GetTextEnd();
    rec::Put<std::int16_t>(p, 0, std::int16_t(runs.size()));
    p += 2;
    for (const LyricRun& r : runs) {
        rec::Put<std::int16_t>(p, 0, std::int16_t(r.first));
        std::memcpy(p + 2, &r.font, sizeof r.font);
        p += CLyricLine::kRunSize;
    }
    for (const LyricToken& t : tokens) {
        rec::Put<std::uint16_t>(p, 0, std::uint16_t(t.byteOffset));
        // A width outside the range of an unsigned word is held at the nearest end instead of
        // wrapping.
        rec::Put<std::uint16_t>(p, 2, std::uint16_t(std::clamp(t.width, 0, 0xFFFF)));
        // The length has one byte in the entry, so a longer syllable is recorded as 255.
        p[4] = std::uint8_t(std::min<std::size_t>(t.text.size(), 255));
        // The kind takes the low two bits and the run index the upper six, the split that EntryRun
        // undoes: kind 2 with run 3 gives 14.
        p[5] = std::uint8_t((t.kind & 3) | ((t.run & 63) << 2));
        p += CLyricLine::kEntrySize;
    }
    return true;
}

// A note without a syllable adds one more space, which Scan reads as an empty slot. "la", a bare
// note and "di" come out as "la", two spaces and "di", so flowing the text again puts each
// syllable back on its note.
std::string LoadText(CScore* score, const LyricPlace& place, bool skipTied, bool toSystemEnd,
                     std::vector<LyricRun>* runs, bool* verseNumber) {
    std::string out;
    if (runs) runs->clear();
    if (verseNumber) *verseNumber = false;
    if (!score) return out;
    int chars = 0;
    bool first = true, extenderOpen = false, endsWithSpace = false;
    FontRef last{};
    const auto append = [&](const std::string& s) {
        out += s;
        chars += CountChars(s);
    };
    for (int b = std::max(0, place.bar); b < score->GetBarCount(); ++b) {
        CTrkBar* trkBar = score->GetTrkBar(place.track, b);
        if (!trkBar) break;
        // The positions of this verse's syllables in the bar.
        std::vector<int> syllableAt;
        finders::ForEachLive(trkBar, [&](CBarItem* r) {
            // Collected before the main walk, so that a note can be recognised as having a
            // syllable wherever that syllable lies in the bar's order.
            if (IsVerseSyllable(r, place.voice, place.verse)) syllableAt.push_back(r->PositionField());
            return true;
        });
        finders::ForEachLive(trkBar, [&](CBarItem* r) {
            if (r->VoiceField() != place.voice) return true;
            if (r->IsNote()) {
                // The syllable at this position writes the text itself; a space here would add an
                // empty slot.
                if (std::find(syllableAt.begin(), syllableAt.end(), r->PositionField()) != syllableAt.end()) return true;
                if (skipTied && finders::IsTiedInto(r)) return true;
                // Notes under a running extender belong to it and add nothing until the next
                // syllable closes it.
                if (extenderOpen) return true;
                append(" ");
                endsWithSpace = true;
                return true;
            }
            if (!IsVerseSyllable(r, place.voice, place.verse)) return true;
            auto* l = static_cast<CLyric*>(r);
            FontRef f = l->GetFont();
            // A new run starts only where the font changes. It is recorded before the text is
            // added, so its start is the index of the syllable's first character.
            if (runs && (runs->empty() || !SameFont(f, last))) runs->push_back(LyricRun{chars, f});
            last = f;
            if (first && verseNumber) *verseNumber = (l->LyricFlags() & CLyric::kVerseNumberBit) != 0;
            first = false;
            // Text without a zero inside its record is taken as empty, because reading it would
            // run on past the record.
            append(l->CheckText() ? l->GetText() : "");
            extenderOpen = false;
            endsWithSpace = false;
            // A hyphen wins when both flags are set. Neither mark is followed by a space, so the
            // next syllable comes directly after it.
            if (l->HasHyphen()) {
                append(Marker(kHyphenString, "-"));
            } else if (l->HasExtender()) {
                append(Marker(kExtenderString, "_"));
                extenderOpen = true;
            } else {
                append(" ");
                endsWithSpace = true;
            }
            return true;
        });
        if (toSystemEnd && EndsSystem(score, b)) break;
    }
    // Only spaces that this method added at the end lead to trimming; text that ends in a mark is
    // left as it is.
    if (endsWithSpace)
        while (!out.empty() && out.back() == ' ') {
            out.pop_back();
            --chars;
        }
    if (runs)
        while (!runs->empty() && runs->back().first >= chars && chars > 0) runs->pop_back();
    // Callers can rely on getting no runs with empty text.
    if (out.empty() && runs) runs->clear();
    return out;
}

}  // namespace lyricflow

// ---- the flow --------------------------------------------------------------------------------

CLyricWndTask::CLyricWndTask(const LyricPlace& place, std::vector<LyricToken> tokens, std::vector<LyricRun> runs,
                             std::vector<std::uint8_t> line, bool verseNumber, bool skipTied)
    : place_(place), tokens_(std::move(tokens)), runs_(std::move(runs)), line_(std::move(line)),
      verseNumber_(verseNumber), skipTied_(skipTied) {}

// True also covers the case where there was nothing to do; Flow then clears undoable itself. False
// means the bars saved so far have been put back.
bool CLyricWndTask::Perform() {
    SetLayoutChanged(true);
    const bool ok = Flow();
    if (!ok) {
        // Whatever was changed goes back; the operation leaves no entry.
        if (HasSnapshot()) SwapSnapshot();
        // Cleared after the swap, since the snapshot now holds the half-done state and must not be
        // offered for undo.
        hasSnapshot = 0;
    }
    return ok;
}

// The line check follows the base swap so that it sees the bars as they are after it. This runs on
// the rollback path too.
void CLyricWndTask::SwapSnapshot() {
    CScoreTask::SwapSnapshot();
    if (score) score->CheckLyricLines();
}

// Works in stages: find which tokens need a note, collect enough notes, pair them, save the bars,
// remove the old syllables and insert the new ones. Nothing in the score changes before the saving
// is complete, so the early returns leave it untouched.
bool CLyricWndTask::Flow() {
    if (!score || !document) return false;
    const std::size_t count = tokens_.size();
    // What each token needs: a note, except a hyphen right after a syllable.
    std::vector<bool> needsNote(count), extenderFollows(count);
    std::size_t needed = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const LyricToken& t = tokens_[k];
        // In "la--di" the first hyphen belongs to "la" and takes no note, but the second takes the
        // next one, so "di" lands on the third note.
        needsNote[k] = !(t.kind == LyricToken::kHyphen && k > 0 && tokens_[k - 1].kind == LyricToken::kSyllable);
        if (needsNote[k]) ++needed;
        // For "la_" the syllable itself carries the extender; for "la _" the space set the word
        // end and it does not.
        if (t.kind == LyricToken::kSyllable && k + 1 < count && tokens_[k + 1].kind == LyricToken::kExtender)
            extenderFollows[k] = !t.wordEnd;
    }
    // The notes of the voice from the bar on, in order.
    struct Slot {
        int bar = 0, position = 0, time = 0;
        bool tiedInto = false;
    };
    std::vector<Slot> slots;
    // Tied notes are collected but not counted while they are being skipped, because a running
    // extender may still land on one. Collecting stops once enough notes are counted.
    std::size_t counted = 0;
    for (int b = std::max(0, place_.bar); b < score->GetBarCount() && counted < needed; ++b)
        finders::ForEachLive(score->GetTrkBar(place_.track, b), [&](CBarItem* r) {
            if (!r->IsNote() || r->VoiceField() != place_.voice) return true;
            const bool tiedInto = finders::IsTiedInto(r);
            slots.push_back(Slot{b, r->PositionField(), r->TimeField(), tiedInto});
            if (!(skipTied_ && tiedInto)) ++counted;
            return counted < needed;
        });
    if (slots.empty() || needed == 0) {
        // No notes or no tokens is a success that changes nothing, so no undo entry is wanted.
        undoable = 0;
        return true;
    }
    // The end entry: the bar after the last note.
    const Slot end{slots.back().bar + 1, 1023, 0, false};
    // Tokens over the notes, writing nothing yet.
    std::vector<int> slotOf(count, -1);
    std::size_t ni = 0;
    bool extenderRunning = false;
    for (std::size_t k = 0; k < count; ++k) {
        if (!needsNote[k]) continue;
        while (ni < slots.size() && skipTied_ && slots[ni].tiedInto && !extenderRunning) ++ni;
        if (ni >= slots.size()) break;  // the rest is dropped
        // Each note is given out once and in order. With the second of three notes tied into, "la
        // di" uses notes 1 and 3, while "la_ di" puts the extender on note 2 and "di" on note 3.
        slotOf[k] = int(ni++);
        const LyricToken& t = tokens_[k];
        extenderRunning = t.kind == LyricToken::kExtender || (t.kind == LyricToken::kSyllable && extenderFollows[k]);
    }
    int firstSlot = -1, lastSlot = -1;
    // Slots were handed out in rising order, so the first one found is the lowest and the last one
    // the highest; tokens without a note are still -1.
    for (int s : slotOf)
        if (s >= 0) {
            if (firstSlot < 0) firstSlot = s;
            lastSlot = s;
        }
    if (firstSlot < 0) {
        undoable = 0;
        return true;
    }
    // Refers into the slot list, which must not grow from here on.
    const Slot& from = slots[std::size_t(firstSlot)];
    const int lastBar = slots[std::size_t(lastSlot)].bar;
    for (int b = from.bar; b <= lastBar; ++b)
        if (!SaveTrackBar(place_.track, b)) return false;
    // The verse's old syllables from the first note to the end of the last note's bar.
    for (int b = from.bar; b <= lastBar; ++b)
        finders::ForEachLive(score->GetTrkBar(place_.track, b), [&](CBarItem* r) {
            // In the first bar, syllables before the first used note stay; in later bars all of
            // this verse's go.
            if (IsVerseSyllable(r, place_.voice, place_.verse) && (b > from.bar || r->PositionField() >= from.position))
                r->MarkRemoved();
            return true;
        });
    bool firstSyllable = true;
    std::vector<std::uint8_t> record;
    for (std::size_t k = 0; k < count; ++k) {
        if (slotOf[k] < 0) continue;
        const LyricToken& t = tokens_[k];
        // Set even for an extender that stores no characters. Its record is 38 bytes with a zero
        // at offset 36, so CheckText still passes.
        std::uint8_t flags = CLyric::kHoldsTextBit;
        std::string text;
        if (t.kind == LyricToken::kSyllable) {
            text = t.text;
            if (extenderFollows[k]) flags |= CLyric::kExtenderBit;
            if (k + 1 < count && tokens_[k + 1].kind == LyricToken::kHyphen) flags |= CLyric::kHyphenBit;
        } else if (t.kind == LyricToken::kExtender) {
            // Only the first of a row of extenders stores a syllable; the others hold their notes.
            if (k > 0 && tokens_[k - 1].kind == LyricToken::kExtender) continue;
            flags |= CLyric::kExtenderBit;
        } else {
            // Empty slots and hyphens that took a note store nothing; their effect is that the
            // note stays bare.
            continue;
        }
        if (firstSyllable && verseNumber_) flags |= CLyric::kVerseNumberBit;
        firstSyllable = false;
        const std::size_t si = std::size_t(slotOf[k]);
        const Slot& at = slots[si];
        // This is the next collected note whether or not a token uses it, so a skipped tied note
        // still decides the two flags below.
        const Slot& next = si + 1 < slots.size() ? slots[si + 1] : end;
        if (skipTied_ && next.tiedInto) flags |= CLyric::kLeftAlignedBit;
        if (next.bar > at.bar) flags |= CLyric::kRunsOnBit;
        // A token whose run does not exist gets a default font instead of an index past the list.
        const FontRef font = t.run >= 0 && std::size_t(t.run) < runs_.size() ? runs_[std::size_t(t.run)].font : FontRef{};
        record.assign(std::size_t(CLyric::SizeFor(int(text.size()))), 0);
        CLyric* l = CLyric::Make(record.data(), 0, 0, place_.verse, text.c_str(), font);
        if (!l) return false;
        // Replaces only the three voice bits and keeps the other flags that Make left in the byte.
        l->SetFlagsB(std::uint8_t((l->FlagsB() & ~(7 << CBarItem::kVoiceShift)) |
                                  ((place_.voice & 7) << CBarItem::kVoiceShift)));
        l->SetTimeField(std::int16_t(at.time));
        l->SetPositionField(std::int16_t(at.position));
        // Must come after Make, which sets the lyric flags by itself from the text alone.
        l->SetLyricFlags(flags);
        CTrkBar* trkBar = score->GetTrkBar(place_.track, at.bar);
        // The record buffer is filled anew for each token. A failed insert returns false with some
        // syllables already in place, and Perform then restores the saved bars.
        if (!trkBar || !trkBar->InsertCopy(reinterpret_cast<const CBarItem*>(record.data()))) return false;
    }
    changed = 1;
    DocSetModified(document, true);
    return true;
}

// ---- delete ----------------------------------------------------------------------------------

bool CLyricDeleteTask::Perform() {
    if (!score) return false;
    bool removed = false;
    // Each bar is searched first, and only a bar that holds this verse is saved and changed.
    for (int b = std::max(0, place_.bar); b < score->GetBarCount(); ++b) {
        CTrkBar* trkBar = score->GetTrkBar(place_.track, b);
        if (!trkBar) break;
        bool any = false;
        finders::ForEachLive(trkBar, [&](CBarItem* r) {
            any = IsVerseSyllable(r, place_.voice, place_.verse);
            return !any;
        });
        if (any) {
            if (!SaveTrackBar(place_.track, b)) {
                // Earlier bars have already lost their syllables at this point, so they are
                // swapped back before the failure is reported. If none were changed, dropping the
                // snapshot is enough.
                if (removed) {
                    hasSnapshot = 1;
                    SwapSnapshot();
                }
                hasSnapshot = 0;
                return false;
            }
            // The bar is looked up again after the save instead of reusing the pointer from before
            // it.
            finders::ForEachLive(score->GetTrkBar(place_.track, b), [&](CBarItem* r) {
                if (IsVerseSyllable(r, place_.voice, place_.verse)) r->MarkRemoved();
                return true;
            });
            removed = true;
        }
        // Tested after the bar has been handled, so the system's last bar is included.
        if (toSystemEnd_ && EndsSystem(score, b)) break;
    }
    if (!removed) {
        // Finding no syllables counts as success without an undo entry, and the document is not
        // marked modified.
        undoable = 0;
        return true;
    }
    SetLayoutChanged(true);
    changed = 1;
    if (document) DocSetModified(document, true);
    return true;
}

// Rechecks the lyric lines after each swap, as the entering task does, including the rollback in
// Perform.
void CLyricDeleteTask::SwapSnapshot() {
    CScoreTask::SwapSnapshot();
    if (score) score->CheckLyricLines();
}
