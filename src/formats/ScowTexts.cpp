// The texts (kind-5 marks of subkind 30, their characters and style runs from the file's "TEXT"
// entries) and chord symbols (kind 7: guitar frames of the program's library) of the bars of a
// read .enc or .mus file.
#include "formats/ScowEvents.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/ScowSkeleton.h"
#include "framework/CodePage.h"
#include "model/ChordRecords.h"
#include "model/GuitarLib.h"
#include "model/ItemFactory.h"
#include "model/Score.h"
#include "model/Text.h"
#include "model/TrkBar.h"
#include "platform/FontMap.h"
#include "platform/Handles.h"
#include "platform/PlatformGlobals.h"

namespace formats {
namespace {

int Word(int v) { return std::clamp(v, -32768, 32767); }


// A text's characters with each line break a carriage return, as the program's texts keep them,
// and the first character of each line (the first line's 0), counted in characters as the
// text's tables count.
struct TextLines {
    std::string text;
    std::vector<int> starts;
    int characters = 0;
};

TextLines SplitLines(const std::string& source) {
    TextLines out;
    out.starts.push_back(0);
    for (std::size_t at = 0; at < source.size();) {
        if (source[at] == '\r') {
            out.text += '\r';
            ++out.characters;
            out.starts.push_back(out.characters);
            ++at;
            continue;
        }
        const std::size_t n = std::max<std::size_t>(1, std::min(fw::CharBytes(source.c_str() + at), source.size() - at));
        out.text.append(source, at, n);
        ++out.characters;
        at += n;
    }
    return out;
}

}  // namespace

int ScowEvents::MapChordSuffix(int code) {
    static constexpr signed char kSuffixes[64] = {
        0,  1,  2,  3,  4,  13, 14, 15, 8,  9,  10, 11, 51, 52, 54, 53, 56, 57, 59, 60, 61, 62,
        63, 64, 16, 17, 18, 19, 20, 21, 22, 23, 26, 27, 28, 30, 31, 32, 33, 34, 35, 67, 68, 69,
        70, 5,  7,  3,  25, 29, 36, 37, 38, 40, 41, 42, 39, 43, 44, 45, 46, 48, 49, 50};
    return code >= 0 && code < 64 ? kSuffixes[code] : -1;
}

int ScowEvents::ChordRootIndex(int byte) {
    static constexpr int kLetters[7] = {0, 3, 6, 7, 10, 13, 16};
    const int letter = byte & 0x0F, accidental = byte >> 4;
    if (letter > 6) return -1;
    const int index = kLetters[letter];
    if (accidental == 1) return (index + 1) % 17;
    if (accidental == 2) return (index + 16) % 17;
    return index;
}

void ScowEvents::ConvertText(const Event& e) {
    if (e.length < 34) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    const int entry = S16(e.p + 32);
    if (!tb || entry < 0 || entry >= int(f_.texts.size())) return;
    const ScowText& source = f_.texts[std::size_t(entry)];

    // Left of the bar's leading width the text stands at the bar's start, moved back.
    const int x = S16(e.p + 14) - leading_;
    const int position = x < 0 ? 0 : std::clamp(frame_.XToFraction(x, bar_), 0, 1023);
    const int dx = x < 0 ? x * 20 : 0;
    // The box reaches over the spanned bars to its right edge.
    int spanned = 0;
    for (int b = bar_; b < bar_ + e.p[18] && b < int(f_.bars.size()); ++b) spanned += S16(f_.bars[std::size_t(b)].header.data() + 16);
    const int width = (ScaleToStaff(S16(e.p + 20) + spanned - S16(e.p + 14)) - 4) * 20;
    const int height = (ScaleToStaff(S16(e.p + 22) - S16(e.p + 16)) - 8) * 20;

    // The style runs: each font through the file's font names, its size at the staff's size.
    std::vector<std::pair<int, FontRef>> runs;
    const CFontList* fonts = GetFontList();
    for (const ScowText::Run& r : source.runs) {
        FontRef font{};
        font.face = std::uint16_t(std::max(0, r.font));
        font = frame_.MapFont(font);
        const int size = fonts && r.font >= 0 && r.font < fonts->GetCount() ? r.size : 12;
        font.size = std::uint16_t(std::clamp(ScaleToStaff(size), 1, 255));
        font.style = r.style;
        runs.emplace_back(r.start, font);
    }
    // A record holds at most kMaxTextRecord bytes: a longer text keeps its first characters, and
    // the runs that start within them.
    TextLines lines;
    std::vector<std::pair<int, FontRef>> kept;
    const auto sizeFor = [&](std::size_t keep) {
        lines = SplitLines(source.text.substr(0, fw::FitBytes(source.text, keep)));
        kept.clear();
        for (const auto& r : runs)
            if (kept.empty() || r.first < lines.characters) kept.emplace_back(std::min(r.first, lines.characters), r.second);
        const bool single = kept.size() == 1 && lines.starts.size() == 1;
        return CText::kFixedSize + CText::EvenTextLength(int(lines.text.size())) +
               (single ? 6 : 2 + CText::kRunSize * int(kept.size()) + 2 + CText::kLineSize * int(lines.starts.size()));
    };
    std::size_t keep = source.text.size();
    if (sizeFor(keep) > kMaxTextRecord) {
        std::size_t over = keep;
        keep = 0;
        while (over - keep > 1) {
            const std::size_t middle = keep + (over - keep) / 2;
            (sizeFor(middle) <= kMaxTextRecord ? keep : over) = middle;
        }
    }
    const int size = sizeFor(keep);
    if (size > kMaxTextRecord || lines.text.empty()) return;
    const bool single = kept.size() == 1 && lines.starts.size() == 1;
    const int textLength = CText::EvenTextLength(int(lines.text.size()));
    std::vector<std::uint8_t> record(std::size_t(size), 0);
    auto* t = static_cast<CText*>(ConstructClass(CText::kTypeCode, record.data()));
    if (!t) ThrowOutOfMemory();
    t->InitNew(0, e.time, position);
    t->CBaseItem::SetSize(std::int16_t(size));
    rec::Put(t, CText::kFlags, std::uint8_t(single ? CText::kSingleFontBit : 0));
    rec::Put(t, CText::kTextLength, std::int16_t(textLength));
    std::memcpy(t->GetText(), lines.text.data(), lines.text.size());
    rec::Put<std::int32_t>(t, CText::kWidth, width);
    rec::Put<std::int32_t>(t, CText::kHeight, height);
    if (single) {
        t->SetFont(kept[0].second);
    } else {
        std::vector<std::uint8_t> tables;
        textrecord::PutWord(tables, int(kept.size()));
        for (const auto& [start, font] : kept) {
            textrecord::PutWord(tables, start);
            textrecord::PutFont(tables, font);
        }
        textrecord::PutWord(tables, int(lines.starts.size()));
        for (const int start : lines.starts) {
            textrecord::PutWord(tables, start);
            textrecord::PutWord(tables, Word(width));
            textrecord::PutWord(tables, ScaleToStaff(240));
            textrecord::PutWord(tables, ScaleToStaff(160));
        }
        std::memcpy(t->GetStyleRuns(), tables.data(), tables.size());
    }
    t->SetX(Word(dx));
    t->SetY(Word(StepToOffset(S16(e.p + 12)) - height / 2 - 80));
    if (!tb->InsertCopy(t)) ThrowOutOfMemory();
}

void ScowEvents::ConvertChordSymbol(const Event& e) {
    if (e.length < 14) return;
    CTrkBar* tb = score_.GetTrkBar(track_, bar_);
    CGuitarLib* library = g_platform.guitarLib;
    const int suffix = MapChordSuffix(e.p[5]);
    const int root = ChordRootIndex(e.p[12]);
    if (!tb || !library || suffix < 0 || root < 0) return;
    // A bass of its own (byte 6 bit 1); a bass letter past B is left off.
    const int ownBass = (e.p[6] & 0x02) ? ChordRootIndex(e.p[13]) : -1;
    const int bass = ownBass >= 0 ? ownBass : root;

    alignas(8) std::uint8_t scratch[CGuitarFrame::kSize] = {};
    auto* frame = static_cast<CGuitarFrame*>(static_cast<CBarItem*>(ConstructClass(CGuitarFrame::kType, scratch)));
    if (!frame) ThrowOutOfMemory();
    frame->InitDefault();
    // The first frame of the root, the bass and the suffix, searched afresh; without one, the
    // root's own frame with the bass written into its name.
    const CGuitarFrame* found = library->FindFirst(root, bass, suffix, frame->GetTuning());
    bool bassInName = false;
    if (!found && ownBass >= 0 && ownBass != root) {
        found = library->FindFirst(root, root, suffix, frame->GetTuning());
        bassInName = found != nullptr;
    }
    if (!found || found->RecordSizeField() < CGuitarFrame::kSize) return;
    std::memcpy(scratch + rec::kScale, found->Bytes() + rec::kScale, CGuitarFrame::kSize - rec::kScale);
    // The library's frame, placed at the event; its scale and colour kept.
    frame->SetVoice(e.voice);
    frame->SetTimeField(std::int16_t(e.time));
    frame->SetPositionField(std::int16_t(Position(S16(e.p + 10))));
    frame->SetFlagsB(std::uint8_t(frame->FlagsB() & ~(CBarItem::kSelectedBit | CBarItem::kRemovedBit)));
    std::string name(frame->GetName());
    if (bassInName) {
        static constexpr char kLetters[] = "CDEFGAB";
        name += '/';
        name += kLetters[e.p[13] & 0x0F];
        if ((e.p[13] >> 4) == 1) name += '#';
        if ((e.p[13] >> 4) == 2) name += 'b';
    }
    frame->SetFlagsA(std::uint8_t(frame->FlagsA() | CBarItem::kFlag8Bit1));
    frame->SetBassBelow(0);
    frame->SetBass(bass);
    frame->SetNameOnly((e.p[6] & 0x04) ? 0 : 1);
    frame->SetName(name);
    frame->SetVelocity(80);
    frame->SetDuration(480);
    if (!tb->InsertCopy(frame)) ThrowOutOfMemory();
}

}  // namespace formats
