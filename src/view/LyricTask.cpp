/*
 * Turns typed or pasted text into syllable records placed at the notes of one voice, and loads
 * such records back into the editor for changes. Split cuts text into a syllable and its flags,
 * and StoreAt builds the record from those plus the task's location, verse, font and offsets. The
 * editor's content reaches StoreAt through BuildRecord, while Paste and Shift go through
 * StoreIntoBar, which also replaces the syllable already there. Changing the verse, copying,
 * shifting and pasting close the editor, which can end the task, so values needed afterwards are
 * copied to locals before the close.
 */
#include "view/LyricTask.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "framework/SystemClipboard.h"
#include "model/Bar.h"
#include "model/Lyric.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/System.h"
#include "model/SystemStaff.h"
#include "model/TaskMakers.h"
#include "model/TrkBar.h"
#include "model/TrkBarFinders.h"
#include "model/ViewInterface.h"
#include "model/ZelDoc.h"

namespace {

// The marker strings: extender, hyphen, the joiner of the lyric window.
enum : int { kExtenderString = 9000, kHyphenString = 9001 };

// The fallback also covers a resource that loads as empty text. Split needs markers of at least
// one character, since an empty one would match at every position.
std::string LyricMarker(int id, const char* fallback) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text.empty() ? std::string(fallback) : text;
}

// The space test of the code page: an ASCII space or the double-byte ideographic space.
int LyricSpaceLength(const std::string& s, std::size_t i) {
    if (s[i] == ' ') return 1;
    // The result is a width in bytes. The bounds test keeps a lone 0xA1 at the end of the text
    // from being paired with a byte past it.
    if (i + 1 < s.size() && std::uint8_t(s[i]) == 0xA1 && std::uint8_t(s[i + 1]) == 0xA1) return 2;
    return 0;
}

// The live note of the voice at a bar position; null when none.
CBarItem* NoteAt(CTrkBar* trkBar, int voice, int position) {
    CBarItem* found = nullptr;
    finders::ForEachLive(trkBar, [&](CBarItem* r) {
        if (r->IsNote() && r->VoiceField() == voice && r->PositionField() == position) {
            found = r;
            // Returning false ends the walk, so the first match is the one kept.
            return false;
        }
        return true;
    });
    return found;
}

// One tied head is enough: a chord counts as tied onward even when its other heads are not.
bool TiedOnward(const CBarItem* note) {
    for (int h = 0; h < finders::HeadCount(note); ++h)
        if (finders::HasTieStart(note, h)) return true;
    return false;
}

// The live syllable of the voice and verse at a bar position; null when none.
CLyric* SyllableAt(CTrkBar* trkBar, int voice, int verse, int position) {
    CLyric* found = nullptr;
    finders::ForEachLive(trkBar, [&](CBarItem* r) {
        // The size test stands before the cast, so a record too short for a lyric's fixed part is
        // never asked for its verse.
        if (r->IsLyric() && r->VoiceField() == voice && r->PositionField() == position &&
            r->RecordSizeField() >= CLyric::kFixedSize && static_cast<CLyric*>(r)->GetVerse() == verse) {
            found = static_cast<CLyric*>(r);
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace

// A null document gives verse 0, and a stored value outside the range is pulled in, so 9 reads as
// 7.
int CurrentVerse(CZelDoc* doc) { return doc ? std::clamp<int>(doc->location.verse, 0, CLyricTask::kVerses - 1) : 0; }

void SetCurrentVerse(CZelDoc* doc, int verse) {
    verse = std::clamp(verse, 0, CLyricTask::kVerses - 1);
    if (doc) doc->location.verse = std::int16_t(verse);
    // The style bar's hook is optional, and it is told the clamped verse even when there is no
    // document.
    if (StyleBarOps().setVerse) StyleBarOps().setVerse(verse);
}

CLyricTask::CLyricTask(CZelDoc* doc) {
    // The task keeps its own copy of the verse, and StoreAt writes that one. A later change of the
    // document's verse therefore does not redirect an entry already open.
    verse = std::uint16_t(CurrentVerse(doc));
    lyricMode = 1;
    alignment = 1;
    currentFont = g_preferences.Font(4);
}

bool CLyricTask::StartLyric(CZelDoc* doc, CBarItem* item, int x, int y) {
    // The click's y is the baseline: the editor's top lies the font's ascent above it.
    document = doc;
    score = doc ? doc->GetScore() : nullptr;
    location = doc ? doc->location : location;
    // The ascent is taken as four fifths of the scaled font size, at least 1. A scaled size of 20
    // gives 16, so a click at y 100 puts the top at 84. An existing syllable's y is passed on
    // unchanged.
    const int ascent = std::max(1, ScaleToView(currentFont.size) * 4 / 5);
    if (!Start(doc, item, x, item ? y : y - ascent, true)) return false;
    if (editor) {
        // The handler captures the pane pointer, not the task, because handling a key may close
        // the entry and end the task.
        CPagePaneBase* p = pane;
        editor->onLyricKey = [p](int key) { return p && p->OnLyricKey(key); };
    }
    if (StyleBarOps().setLyricMode) StyleBarOps().setLyricMode(true);
    if (StyleBarOps().setVerse) StyleBarOps().setVerse(verse);
    return true;
}

// Scans from the front and stops at the first hyphen, space or extender; whatever follows is
// dropped. With the fallback markers, "glo-ri" gives "glo" with the hyphen bit, while "-" alone
// gives false.
bool CLyricTask::Split(const std::string& text, std::string& syllable, std::uint8_t& flags) {
    const std::string extender = LyricMarker(kExtenderString, "_"), hyphen = LyricMarker(kHyphenString, "-");
    flags = 0;
    syllable.clear();
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, hyphen.size(), hyphen) == 0) {
            if (syllable.empty()) return false;
            flags = kHyphenBit;
            return true;
        }
        if (LyricSpaceLength(text, i)) return !syllable.empty();
        // Unlike a hyphen, an extender needs no text before it: "_" alone succeeds with an empty
        // syllable and the extender bit.
        if (text.compare(i, extender.size(), extender) == 0) {
            flags = kExtenderBit;
            return true;
        }
        // A double-byte character is taken whole, so its second byte is never tested as a marker
        // or a space. A lead byte at the very end is taken alone.
        const std::size_t n = fw::IsLeadByte(std::uint8_t(text[i])) && i + 1 < text.size() ? 2 : 1;
        syllable.append(text, i, n);
        i += n;
    }
    return !syllable.empty();
}

// False with a refusal of 0 means there is nothing to store; only text over the length limit sets
// a string id.
bool CLyricTask::BuildRecord(std::vector<std::uint8_t>& record, int* refusal) {
    if (refusal) *refusal = 0;
    if (!editor) return false;
    const int chars = editor->GetTextLength();
    if (chars == 0) return false;
    if (chars > kMaxCharacters) {
        if (refusal) *refusal = kTooLongString;
        return false;
    }
    // The font is read with the caret at the start of the text, then the user's selection is put
    // back.
    int keepStart = 0, keepEnd = 0;
    editor->GetSel(keepStart, keepEnd);
    editor->SetSel(0, 0);
    GetEditFont(currentFont);
    editor->SetSel(keepStart, keepEnd);
    return StoreAt(editor->GetText(), record);
}

bool CLyricTask::StoreAt(const std::string& text, std::vector<std::uint8_t>& record) {
    std::string syllable;
    std::uint8_t flags = 0;
    if (!Split(text, syllable, flags)) return false;
    // The record is built in place inside this zeroed buffer, so the vector must not be resized
    // while `l` is in use.
    record.assign(std::size_t(CLyric::SizeFor(int(syllable.size()))), 0);
    CLyric* l = CLyric::Make(record.data(), 0, 0, verse, syllable.c_str(), currentFont);
    if (!l) return false;
    const int voice = location.voice;
    int time = int(location.time), position = location.position;
    // An edited syllable keeps its own time and position; only a new one takes those of the
    // insertion point. StoreIntoBar clears oldItem first for that reason.
    if (oldItem) {
        time = oldItem->TimeField();
        position = oldItem->PositionField();
    }
    // Only the three voice bits are replaced; the other bits of the byte stay as Make left them.
    l->SetFlagsB(std::uint8_t((l->FlagsB() & ~(7 << CBarItem::kVoiceShift)) | ((voice & 7) << CBarItem::kVoiceShift)));
    l->SetTimeField(std::int16_t(time));
    l->SetPositionField(std::int16_t(position));
    flags |= kHoldsTextBit;
    if (showVerseNumber) flags |= kVerseNumberBit;
    CTrkBar* trkBar = score ? score->GetTrkBar(location.trackIndex, location.barIndex) : nullptr;
    if (CBarItem* note = NoteAt(trkBar, voice, position); note && TiedOnward(note)) flags |= kTiedOnBit;
    l->SetLyricFlags(flags);
    l->SetX(horizontalOffset);
    l->SetY(verticalOffset);
    rec::Put(l, 14, std::uint8_t(kindByte));
    return true;
}

void CLyricTask::TakeOverItem(CBarItem* item, RECT& rect) {
    auto* l = static_cast<CLyric*>(item);
    // The marker bits are cleared just for the measuring and restored straight after, so the
    // record ends up unchanged.
    const std::uint8_t keep = l->LyricFlags();
    // The rectangle of the text alone.
    l->SetLyricFlags(std::uint8_t(keep & ~(kHyphenBit | kExtenderBit)));
    RECT r{};
    static_cast<CScoreItem*>(item)->GetBounds(&r);
    l->SetLyricFlags(keep);
    hyphen = (keep & kHyphenBit) ? 1 : 0;
    extender = (keep & kExtenderBit) ? 1 : 0;
    showVerseNumber = (keep & kVerseNumberBit) ? 1 : 0;
    horizontalOffset = l->GetX();
    verticalOffset = l->GetY();
    verse = std::uint16_t(std::clamp<int>(l->GetVerse(), 0, kVerses - 1));
    // This relies on `document`, which StartLyric sets before calling Start. The document then
    // follows the verse of the syllable being edited.
    SetCurrentVerse(document, verse);
    CStaff* staff = MeasureStaff();
    // The box grows by half a staff space on each side, so a space of 10 adds 5 left and 5 right,
    // plus a little more on the right for a marker.
    const int half = staff ? staff->Space() / 2 : 0;
    r.bottom += 1;
    r.left -= half;
    r.right += half;
    if (hyphen) r.right += 1;
    if (extender) r.right += 8;
    // The editor's rectangle is taken relative to the paper origin, while the dirty rectangle
    // below keeps the unshifted coordinates.
    rect = RECT{r.left - paperOrigin.x, r.top - paperOrigin.y, r.right - paperOrigin.x, r.bottom - paperOrigin.y};
    if (rect.bottom <= rect.top) rect.bottom = rect.top + 1;
    if (rect.right <= rect.left) rect.right = rect.left + 1;
    AddDirtyRect(r, location.pageIndex);
}

void CLyricTask::LoadText(CBarItem* item) {
    auto* l = static_cast<CLyric*>(item);
    std::string text = l->CheckText() ? l->GetText() : "";
    // The marker goes back into the text so that Split finds the same flag again when the entry is
    // stored. Deleting it in the editor removes the flag.
    if (l->HasHyphen()) text += LyricMarker(kHyphenString, "-");
    else if (l->HasExtender()) text += LyricMarker(kExtenderString, "_");
    editor->SetAllText(text.c_str());
    // Everything is selected while the font is set, then the caret goes to the end for typing on.
    editor->SetSel(0, -1);
    FontRef f = l->GetFont();
    if (f.size == 0) f.size = 12;
    currentFont = f;
    SetEditFont(f);
    const int end = editor->GetTextLength();
    editor->SetSel(end, end);
}

std::string CLyricTask::VerseText(CScore* score, int track, int voice) {
    std::string out;
    if (!score) return out;
    // Each verse walks all the bars again, so its syllables come out in bar order. Syllables "glo"
    // and "ri" with hyphens and then "a" give "glo-ri-a " with a trailing space; an extender is
    // written as a plain space.
    for (int v = 0; v < kVerses; ++v) {
        std::string verseText;
        bool used = false;
        for (int b = 0; b < score->GetBarCount(); ++b)
            finders::ForEachLive(score->GetTrkBar(track, b), [&](CBarItem* r) {
                if (!r->IsLyric() || r->VoiceField() != voice || r->RecordSizeField() < CLyric::kFixedSize) return true;
                auto* l = static_cast<CLyric*>(r);
                if (l->GetVerse() != v || !l->CheckText()) return true;
                used = true;
                verseText += l->GetText();
                verseText += l->HasHyphen() ? "-" : " ";
                return true;
            });
        if (v > 0 && !used) continue;
        // No line break is written while the output is still empty, so text starting with a later
        // verse has no blank line before it.
        if (v > 0 && !out.empty()) out += "\r\n";
        out += verseText;
    }
    return out;
}

void CLyricTask::OnCommand(int id) {
    lastCommand = id;
    CPagePaneBase* p = pane;
    CZelDoc* doc = document;
    if (id >= kFirstVerse && id <= kLastVerse) {
        // Entry reopens at the same note in the chosen verse. Closing stores the syllable, which
        // rewrites the bar's run (and ends this task): the note is looked up after it.
        const ScoreLocation at = location;
        CScore* s = score;
        // Only the document's verse changes here. The task still holds the old one, so the close
        // below stores the typed syllable in the verse it was typed for.
        SetCurrentVerse(doc, id - kFirstVerse);
        if (p) {
            p->CloseTextEditor();
            // (A respace after the store may have moved positions: the note's is read from its time.)
            CTrkBar* tb = s ? s->GetTrkBar(at.trackIndex, at.barIndex) : nullptr;
            CBarItem* note = tb ? NoteAt(tb, at.voice, tb->TickToFraction(int(at.time))) : nullptr;
            if (note && doc) p->StartLyricEntry(0, 0, note);
        }
        return;
    }
    switch (id) {
    case kCopy: {
        const int track = location.trackIndex, voice = location.voice;
        CScore* s = score;
        // Closing comes before the text is gathered so that the syllable being typed is stored and
        // included. The track, voice and score were copied above because the task may be gone by
        // then.
        if (p) p->CloseTextEditor();
        const std::string text = VerseText(s, track, voice);
        if (!text.empty()) fw::SetClipboardText(text);
        return;
    }
    case kPaste: Paste(); return;
    case kShiftLeft:
    case kShiftRight: Shift(id == kShiftRight); return;
    // This only flips the task's setting; the record gets the flag when StoreAt next runs.
    case kVerseNumber: showVerseNumber = showVerseNumber ? 0 : 1; return;
    case kNonBreakingSpace:
    case kNonBreakingHyphen:
        // A no-break space or an en dash at the caret: neither ends the syllable.
        if (editor) {
            editor->ReplaceSel(id == kNonBreakingSpace ? fw::kNoBreakSpace : fw::kEnDash);
            editor->FitWidth();
        }
        break;
    default: CTextTask::OnCommand(id);
    }
    if (editor) editor->SetFocus();
}

void CLyricTask::AfterStore() {
    if (!g_preferences.Byte(Preferences::kSpace) || !score) return;
    CBar* bar = score->GetBar(location.barIndex);
    CLine* line = bar ? bar->GetLine() : nullptr;
    if (!line) return;
    // Both saves must succeed before anything moves, or undo could not restore the layout. A line
    // starting at bar 4 with 3 bars saves bars 4 to 6.
    if (!SaveBars(line->GetFirstBarIndex(), line->GetFirstBarIndex() + line->GetBarCount() - 1) ||
        !SaveSystem(line->GetIndex()))
        return;
    bar->Respace();
    line->Rejustify(true);
    SetLayoutChanged(true);
}

void CLyricTask::SwapSnapshot() {
    CTextTask::SwapSnapshot();
    if (score) score->CheckLyricLines();
}

bool CLyricTask::StoreIntoBar(const std::string& text) {
    CTrkBar* trkBar = score ? score->GetTrkBar(location.trackIndex, location.barIndex) : nullptr;
    if (!trkBar) return false;
    std::vector<std::uint8_t> record;
    oldItem = nullptr;
    // Text that makes no syllable counts as success with nothing changed. In Paste, a lone "-"
    // therefore passes over one note instead of ending the paste.
    if (!StoreAt(text, record)) return true;
    CLyric* old = SyllableAt(trkBar, location.voice, verse, location.position);
    // The old syllable is only marked, not erased, so a failed insertion can bring it back by
    // clearing the bit.
    if (old) old->MarkRemoved();
    if (!trkBar->InsertCopy(reinterpret_cast<const CBarItem*>(record.data()))) {
        if (old) old->SetFlagsB(std::uint8_t(old->FlagsB() & ~CBarItem::kRemovedBit));
        return false;
    }
    changed = 1;
    return true;
}

void CLyricTask::Shift(bool right) {
    if (!editor || !score || !document) return;
    CZelDoc* doc = document;
    CPagePaneBase* p = pane;
    const ScoreLocation at = location;
    // The track bar is saved before the first change, since both branches below may alter it.
    SaveTrackBar(location.trackIndex, location.barIndex);
    if (right) {
        // What is typed is stored first (in the place of the syllable it edits).
        if (editor->GetTextLength() > 0 && !StoreIntoBar(editor->GetText())) return;
    } else if (CTrkBar* trkBar = score->GetTrkBar(location.trackIndex, location.barIndex)) {
        // The syllable being edited goes: its note is the free one the shift closes.
        if (CLyric* old = SyllableAt(trkBar, location.voice, verse, location.position)) old->MarkRemoved();
    }
    // With no old item and an empty editor, the close further down has nothing to store; otherwise
    // it could put the syllable back over the shifted ones.
    oldItem = nullptr;
    newItem = 0;
    editor->SetAllText("");
    doc->location.trackIndex = at.trackIndex;
    doc->location.barIndex = at.barIndex;
    doc->location.position = at.position;
    doc->location.time = at.time;
    doc->location.voice = at.voice;
    doc->location.verse = std::int16_t(verse);
    ScoreLocation reached = at;
    if (score->ShiftLyrics(right ? 1 : 0, this, &reached)) changed = 1;
    doc->SetModified(true);
    // Entry opens again at the same note, on what is there now (looked up once the closing has
    // rewritten the run).
    CScore* s = score;
    if (p) {
        p->CloseTextEditor();
        doc->location.barIndex = at.barIndex;
        if (CBarItem* note = NoteAt(s->GetTrkBar(at.trackIndex, at.barIndex), at.voice, at.position))
            p->StartLyricEntry(0, 0, note);
    }
}

void CLyricTask::Paste() {
    if (!editor || !score) return;
    const std::string text = fw::GetClipboardText();
    // Text already typed is discarded, and the pasted syllables go straight into the bars without
    // passing through the editor.
    editor->SetAllText("");
    std::string piece;
    const auto storeOne = [&](const std::string& syllable) { return StoreIntoBar(syllable); };
    // The next note of the voice: none past one bar ahead, at a rest, or past the last bar;
    // notes that only continue a tie are passed over.
    const auto advance = [&]() -> bool {
        const int startBar = location.barIndex;
        int from = location.position;
        // In the starting bar only later positions count; from the next bar on, the lowest 16-bit
        // value lets its first note qualify.
        for (int b = startBar; b < score->GetBarCount() && b <= startBar + 1; ++b, from = -32768) {
            CBarItem* next = nullptr;
            finders::ForEachLive(score->GetTrkBar(location.trackIndex, b), [&](CBarItem* r) {
                if (!r->IsNoteOrRest() || r->VoiceField() != location.voice || r->PositionField() <= from) return true;
                if (r->IsNote() && finders::IsTiedInto(r)) return true;
                next = r;
                return false;
            });
            if (!next) continue;
            if (next->IsRest()) return false;
            // Moving the task's location is what directs the next store, as StoreAt and
            // StoreIntoBar both read it.
            location.barIndex = std::int16_t(b);
            location.position = next->PositionField();
            location.time = next->TimeField();
            location.trkBar = score->GetTrkBar(location.trackIndex, b);
            return true;
        }
        return false;
    };
    // The paste snapshots every bar it may touch.
    for (int b = location.barIndex; b < score->GetBarCount(); ++b) SaveTrackBar(location.trackIndex, b);
    // The loop runs one step past the text so that a last piece with no separator after it is
    // stored too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const char c = end ? 0 : text[i];
        if (!end && c != ' ' && c != '-' && c != '\r' && c != '\n') {
            piece += c;
            // The second byte of a double-byte character is copied along, so it cannot be mistaken
            // for a separator.
            if (fw::IsLeadByte(std::uint8_t(c)) && i + 1 < text.size()) piece += text[++i];
            continue;
        }
        // A space or hyphen stays on its piece so that Split can read it: "glo-ri a" becomes
        // "glo-", "ri " and "a". A line break ends a piece without being added, and the verse
        // stays the same.
        if (!end && c != '\r' && c != '\n') piece += c;
        // Runs of spaces and blank lines are skipped here without using up a note.
        if (piece.empty() || piece == " ") {
            piece.clear();
            if (end) break;
            continue;
        }
        if (!storeOne(piece)) break;
        piece.clear();
        // Text left over when no further note is found is dropped; what was stored so far stays.
        if (end || !advance()) break;
    }
    // As in Shift, the entry is emptied so that the close does not store the last syllable again.
    newItem = 0;
    oldItem = nullptr;
    editor->SetAllText("");
    if (CZelDoc* doc = document) doc->SetModified(true);
    if (pane) pane->CloseTextEditor();
}
