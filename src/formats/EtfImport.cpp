#include "formats/EtfImport.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/ImportRun.h"
#include "formats/ScoreBuilder.h"
#include "framework/Globals.h"
#include "model/Bar.h"
#include "model/Page.h"
#include "model/Score.h"
#include "model/ScoreFile.h"
#include "model/System.h"
#include "model/ZelDoc.h"
#include "platform/FontMap.h"
#include "platform/Handles.h"
#include "platform/Markup.h"

namespace formats {
namespace {

constexpr std::string_view kHeaderMark = "ENIGMA TRANSPORTABLE FILE";

// The clef codes of the instrument record's clef numbers.
constexpr int kClefs[8] = {0, 2, 3, 1, 11, 9, 10, 6};

// The key code of a bar record's key number: 1-6 sharps, 255 down to 249 one to seven flats;
// anything else no accidentals.
int KeyCode(int n) {
    if (n >= 1 && n <= 6) return n + 7;
    if (n >= 249 && n <= 255) return 256 - n;
    return 0;
}

// A record's number read as the file writes it (the line's numbers are stored 16-bit).
int Signed(std::uint16_t v) { return std::int16_t(v); }

// The file's lines, one at a time: a line ends at a carriage return, a line feed or the two
// together, and a last line needs no end. A line longer than the tag holds comes back marked so,
// and is not used.
class Lines {
public:
    Lines(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    bool Next(MarkupTag& tag, bool* tooLong) {
        if (pos_ >= size_) return false;
        std::string line;
        *tooLong = false;
        while (pos_ < size_) {
            const char c = char(bytes_[pos_++]);
            if (c == '\n') break;
            if (c == '\r') {
                if (pos_ < size_ && bytes_[pos_] == '\n') ++pos_;
                break;
            }
            if (line.size() < MarkupTag::kTextSize - 1) line.push_back(c == 0 ? ' ' : c);
            else *tooLong = true;
        }
        tag.Set(*tooLong ? "" : line.c_str());
        ++number_;
        return true;
    }
    // Whether the next line continues a record: its first character after spaces and tabs is a
    // digit or a minus sign (every record's own line starts with its "^" mark).
    bool NextContinues() const {
        std::size_t at = pos_;
        while (at < size_ && (bytes_[at] == ' ' || bytes_[at] == '\t')) ++at;
        return at < size_ && ((bytes_[at] >= '0' && bytes_[at] <= '9') || bytes_[at] == '-');
    }
    // A continuation line: its numbers. A record that the file ends short of its lines, or whose
    // next line is another record, reads zeros and leaves that line to be read as itself.
    bool NextNumbers(MarkupTag& tag) {
        bool tooLong = false;
        const bool continues = NextContinues() && Next(tag, &tooLong);
        if (!continues) tag.Set("");
        tag.SplitNumbers();
        return continues;
    }
    std::size_t Offset() const { return pos_; }
    int Number() const { return number_; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int number_ = 0;
};

bool Has(const MarkupTag& tag, const char* word) { return std::strstr(tag.text, word) != nullptr; }

// The number of a record ("^XX(" n ")"): false when the number is missing or, with `closed`,
// not followed directly by ")".
bool RecordNumber(MarkupTag& tag, const char* mark, bool closed, int* n) {
    if (!tag.SkipPast(mark) || !tag.HasNumber()) return false;
    *n = tag.ReadNumber();
    if (!closed) return true;
    const std::uint32_t p = tag.flagOrPos;
    return p > 0 && tag.text[p - 1] == ')';
}

}  // namespace

std::string EtfBlockText(const char* line) {
    const char* p = std::strstr(line, "^block");
    if (!p) return {};
    p += 6;
    // The block's number, in brackets or after spaces.
    if (*p == '(') {
        const char* close = std::strchr(p, ')');
        p = close ? close + 1 : p + std::strlen(p);
    } else {
        while (*p == ' ' || (*p >= '0' && *p <= '9')) ++p;
    }
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string text;
    while (*p) {
        if (*p == '^' && std::isalpha(static_cast<unsigned char>(p[1]))) {
            const char* name = p + 1;
            const char* after = name;
            while (isWordChar(*after)) ++after;
            if (std::string_view(name, std::size_t(after - name)) == "end") break;
            // A tag's bracketed value may itself hold brackets (a face name with its script).
            if (*after == '(') {
                int depth = 0;
                do {
                    if (*after == '(') ++depth;
                    else if (*after == ')') --depth;
                    ++after;
                } while (*after && depth > 0);
            }
            p = after;
            continue;
        }
        text.push_back(*p++);
    }
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

class EtfReader {
public:
    EtfReader(const std::uint8_t* bytes, std::size_t size, EtfContents& out) : lines_(bytes, size), c_(out) {}

    ImportOutcome Run() {
        MarkupTag tag;
        bool tooLong = false;
        if (!lines_.Next(tag, &tooLong) || tooLong || !std::strstr(tag.text, kHeaderMark.data()))
            return Refusal(ImportProblem::EtfNoHeaderLine, 0);
        while (lines_.Next(tag, &tooLong))
            if (!tooLong) Dispatch(tag);
        if (c_.instrumentCount == 0) return Refusal(ImportProblem::EtfNoInstrument, lines_.Offset());
        return {};
    }

private:
    void Dispatch(MarkupTag& tag) {
        if (Has(tag, "^01 \"Finale(R) ")) {
            tag.SkipPast("^01 \"Finale(R) ");
            if (tag.HasNumber()) c_.version = tag.ReadNumber();
        } else if (Has(tag, "^MS(")) {
            BarRecord(tag);
        } else if (Has(tag, "^IS(")) {
            InstrumentRecord(tag);
        } else if (Has(tag, "^NG(")) {
            lines_.NextNumbers(scratch_);
            lines_.NextNumbers(scratch_);
        } else if (Has(tag, "^PS(")) {
            PageRecord(tag);
        } else if (Has(tag, "^SS(")) {
            SystemRecord(tag);
        } else if (Has(tag, "^GF(")) {
            int frame = 0;
            if (!RecordNumber(tag, "^GF(", false, &frame) || !tag.HasNumber()) return;
            const int m = tag.ReadNumber();
            if (m >= 1 && m <= EtfContents::kMaxInstruments) c_.instruments[std::size_t(m - 1)].frame = frame;
        } else if (Has(tag, "^27")) {
            TitleRecord(tag, "^27", c_.title);
        } else if (Has(tag, "^28")) {
            TitleRecord(tag, "^28", c_.composer);
        } else if (Has(tag, "^29")) {
            TitleRecord(tag, "^29", c_.thirdText);
        } else if (Has(tag, "^others")) {
            c_.othersSeen = true;
        } else if (Has(tag, "^block(1)")) {
            c_.title = BlockText(tag);
        } else if (Has(tag, "^block(2)")) {
            c_.composer = BlockText(tag);
        } else if (Has(tag, "^block(3)")) {
            c_.thirdText = BlockText(tag);
        } else if (Has(tag, "^DT(")) {
            TextRecord(tag);
        } else if (Has(tag, "^DY(")) {
            tag.SplitNumbers();
        } else if (Has(tag, "^pT(")) {
            lines_.NextNumbers(scratch_);
        } else if (Has(tag, "^block")) {
            FontBlock(tag);
        }
        // "^eE(" (note entries) and everything else: passed over.
    }

    void BarRecord(MarkupTag& tag) {
        int n = 0;
        if (!RecordNumber(tag, "^MS(", true, &n)) return;
        if (n <= c_.barCount || n > EtfContents::kMaxBars) return;
        tag.SplitNumbers();
        while (int(c_.bars.size()) <= n) {
            EtfContents::Bar bar;
            bar.barlineStyle = c_.bars.back().barlineStyle;
            c_.bars.push_back(bar);
        }
        c_.barCount = n;
        EtfContents::Bar& bar = c_.bars[std::size_t(n)];
        bar.key = KeyCode(tag.numbers[1]);
        // Beats of a beat duration in 1,024ths of a quarter, a dotted one making a compound meter.
        const int beats = Signed(tag.numbers[2]);
        const int duration = Signed(tag.numbers[3]);
        auto unitOf = [](int d) {
            for (int den = 1; den <= 64; den *= 2)
                if (d == 4096 / den) return den;
            return 0;
        };
        if (beats > 0 && duration > 0) {
            if (int den = unitOf(duration)) {
                bar.numerator = beats;
                bar.denominator = den;
            } else if (duration % 3 == 0 && (den = unitOf(duration / 3)) != 0) {
                bar.numerator = beats * 3;
                bar.denominator = den;
            }
        }
        // The time signature's symbol is the record's own; bars without a record keep the one
        // before them.
        const int style = Signed(tag.numbers[4]);
        bar.barlineStyle = style == 1 || style == 2 ? style : 0;
        bar.flag = (tag.numbers[5] & 1) != 0;
    }

    void InstrumentRecord(MarkupTag& tag) {
        int n = 0;
        const bool ok = RecordNumber(tag, "^IS(", true, &n);
        // The two lines that follow belong to the record, taken or not.
        lines_.NextNumbers(scratch_);
        const int clefNumber = scratch_.numbers[0] & 0x0F;
        lines_.NextNumbers(scratch_);
        if (!ok || n < 1 || n > EtfContents::kMaxInstruments) return;
        c_.instrumentCount = std::max(c_.instrumentCount, n);
        EtfContents::Instrument& in = c_.instruments[std::size_t(n - 1)];
        in.staffCount = 1;
        in.clef = clefNumber < 8 ? kClefs[clefNumber] : 0;
    }

    void PageRecord(MarkupTag& tag) {
        int n = 0;
        const bool ok = RecordNumber(tag, "^PS(", false, &n);
        tag.SplitNumbers();
        lines_.NextNumbers(scratch_);
        if (!ok || n < 1 || n > EtfContents::kMaxBars) return;
        if (int(c_.pages.size()) < n) c_.pages.resize(std::size_t(n));
        EtfContents::Page& page = c_.pages[std::size_t(n - 1)];
        page.height = Signed(tag.numbers[0]);
        page.width = Signed(tag.numbers[1]);
        page.firstSystem = Signed(tag.numbers[2]) - 1;
        page.top = Signed(scratch_.numbers[0]);
        page.left = Signed(scratch_.numbers[1]);
        page.right = Signed(scratch_.numbers[2]);
        page.bottom = Signed(scratch_.numbers[3]);
        page.scoreSize = Signed(scratch_.numbers[4]);
    }

    // A system record of one, two or three lines: the rectangle and the first bar on its own
    // line; the end bar and the further value on the line after it, when there is one; a third
    // line of numbers belongs to the record and is passed over.
    void SystemRecord(MarkupTag& tag) {
        int n = 0;
        const bool ok = RecordNumber(tag, "^SS(", false, &n);
        tag.SplitNumbers();
        const bool second = lines_.NextNumbers(scratch_);
        if (second && lines_.NextContinues()) lines_.NextNumbers(thirdLine_);
        if (!ok || n < 1 || n > EtfContents::kMaxBars) return;
        if (int(c_.systems.size()) < n) c_.systems.resize(std::size_t(n));
        EtfContents::System& s = c_.systems[std::size_t(n - 1)];
        s.given = true;
        s.top = Signed(tag.numbers[0]);
        s.left = Signed(tag.numbers[1]);
        s.right = Signed(tag.numbers[2]);
        s.bottom = Signed(tag.numbers[3]);
        const int first = Signed(tag.numbers[4]);
        if (!second) {
            // No end bar written: the system runs to the next system's first bar.
            s.firstBar = first - 1;
            s.barCount = 0;
            return;
        }
        const int end = Signed(scratch_.numbers[0]);
        s.extra = Signed(scratch_.numbers[3]);
        if (end == 0 && n > 1 && c_.systems[std::size_t(n - 2)].given) {
            // A system without an end continues the one before it.
            const EtfContents::System& previous = c_.systems[std::size_t(n - 2)];
            s.firstBar = previous.firstBar + previous.barCount;
            s.barCount = previous.barCount;
        } else {
            s.firstBar = first - 1;
            s.barCount = end - first;
        }
    }

    void TitleRecord(MarkupTag& tag, const char* mark, std::string& into) {
        if (c_.othersSeen) return;
        char text[MarkupTag::kTextSize] = {};
        tag.SkipPast(mark);
        tag.CopyInner(text, sizeof text);
        into = text;
    }

    static std::string BlockText(const MarkupTag& tag) { return EtfBlockText(tag.text); }

    void TextRecord(MarkupTag& tag) {
        int n = 0;
        if (!RecordNumber(tag, "^DT(", false, &n) || n < 1 || n > EtfContents::kMaxTexts) return;
        const std::string rest = tag.text + std::min<std::size_t>(tag.flagOrPos, std::strlen(tag.text));
        if (n <= int(c_.texts.size())) {
            std::string& text = c_.texts[std::size_t(n - 1)];
            text.append(rest, 0, EtfContents::kMaxTextSize - std::min(text.size(), EtfContents::kMaxTextSize));
        } else if (int(c_.texts.size()) < EtfContents::kMaxTexts) {
            c_.texts.push_back(rest.substr(0, EtfContents::kMaxTextSize));
        }
    }

    void FontBlock(MarkupTag& tag) {
        tag.SkipPast("^block");
        if (tag.text[tag.flagOrPos] == '(') ++tag.flagOrPos;
        if (!tag.HasNumber()) return;
        const int n = tag.ReadNumber();
        if (n < 1 || n > EtfContents::kMaxTexts || int(c_.blocks.size()) >= EtfContents::kMaxTexts) return;
        EtfContents::Block block;
        char value[MarkupTag::kTextSize] = {};
        if (ReadEtfBlockText(tag, value, sizeof value, "^font")) {
            block.face = value;
            block.face = block.face.substr(0, block.face.find('('));
        }
        FontRef ref;
        if (CFontList* fonts = GetFontList(); fonts && !block.face.empty() && fonts->FindFace(block.face.c_str(), &ref, true))
            block.faceIndex = ref.face;
        value[0] = 0;
        ReadEtfBlockText(tag, value, sizeof value, "^size");
        block.style = std::uint32_t(std::clamp(std::atoi(value), 0, 0xFFFF));
        value[0] = 0;
        if (ReadEtfBlockText(tag, value, sizeof value, "^efx")) {
            if (std::strstr(value, "bold")) block.style |= 0x10000;
            if (std::strstr(value, "italic")) block.style |= 0x20000;
        }
        block.text = BlockText(tag);
        c_.blocks.push_back(std::move(block));
    }

    Lines lines_;
    EtfContents& c_;
    MarkupTag scratch_;
    MarkupTag thirdLine_;
};

// --- the score ------------------------------------------------------------------------------------

// 288ths of an inch to 1,440ths, kept to what a system's fields hold.
int Twips(int v) { return std::clamp(v * 5, 0, 14400); }

ImportOutcome BuildFromEtf(const EtfContents& c, CZelDoc& doc) {
    ImportOutcome outcome;
    ScoreBuilder builder(doc);
    ScoreSetup setup;

    // One staff per instrument read, each on the next channel (the drum channel passed over).
    int channel = -1;
    for (int i = 0; i < c.instrumentCount; ++i) {
        const EtfContents::Instrument& in = c.instruments[std::size_t(i)];
        if (in.staffCount == 0) continue;
        channel = (channel + 1) % 16;
        if (channel == 9) channel = 10;
        StaffSetup staff;
        staff.clef = in.clef;
        staff.channel = channel;
        setup.staves.push_back(staff);
    }

    // Bars: 4/4 until a record gives another time signature.
    const int bars = std::max(1, c.barCount);
    int beats = 4, beatType = 4;
    for (int b = 0; b < bars; ++b) {
        const EtfContents::Bar& entry = b + 1 < int(c.bars.size()) ? c.bars[std::size_t(b) + 1] : c.bars.front();
        BarSetup bar;
        if (entry.numerator && entry.denominator && ValidMeter(entry.numerator, entry.denominator) &&
            (entry.numerator != beats || entry.denominator != beatType)) {
            beats = entry.numerator;
            beatType = entry.denominator;
            bar.meterShown = true;
        }
        bar.numerator = beats;
        bar.denominator = beatType;
        bar.cut = entry.barlineStyle == 1;
        bar.common = entry.barlineStyle == 2;
        bar.pickup = entry.flag;
        setup.bars.push_back(bar);
    }

    // Systems in the file's order, each starting after the one before; the index each file
    // system has among them.
    std::vector<const EtfContents::System*> kept;
    std::vector<int> keptIndex(c.systems.size(), -1);
    for (std::size_t i = 0; i < c.systems.size(); ++i) {
        const EtfContents::System& s = c.systems[i];
        if (!s.given) continue;
        const int start = kept.empty() ? 0 : s.firstBar;
        if (!kept.empty() && (start <= kept.back()->firstBar || start >= bars)) {
            keptIndex[i] = int(kept.size()) - 1;
            continue;
        }
        if (!kept.empty()) setup.systemBreaks.push_back(start);
        keptIndex[i] = int(kept.size());
        kept.push_back(&s);
    }
    const int staves = int(setup.staves.size());
    auto systemHeight = [&](int k) {
        const EtfContents::System& s = *kept[std::size_t(k)];
        return 120 * staves + 120 * (staves - 1) - s.top - s.bottom;
    };
    // Pages: from their first systems, or stacked by height after the page before.
    if (!kept.empty()) {
        int first = 0;
        for (std::size_t p = 1; p < c.pages.size(); ++p) {
            const EtfContents::Page& page = c.pages[p];
            int next = -1;
            if (page.firstSystem >= 0) {
                if (page.firstSystem < int(keptIndex.size())) next = keptIndex[std::size_t(page.firstSystem)];
            } else {
                const int height = c.pages[p - 1].height > 0 ? c.pages[p - 1].height : page.height;
                int sum = 0;
                for (int k = first; k < int(kept.size()); ++k) {
                    sum += systemHeight(k);
                    if (sum > height) {
                        next = std::max(k, first + 1);
                        break;
                    }
                }
            }
            if (next <= first || next >= int(kept.size())) {
                if (page.firstSystem < 0) break;
                continue;
            }
            setup.pageBreaks.push_back(next);
            first = next;
        }
        if (setup.systemBreaks.empty() && setup.pageBreaks.empty()) setup.systemBreaks.push_back(bars);
        setup.leftIndent = Twips(-kept.front()->left);
    }

    // The score size of the first page, before the systems are laid out and again for the pages
    // made.
    const int scoreSize = c.pages.empty() ? 0 : std::clamp(c.pages.front().scoreSize, 0, 400);
    if (scoreSize > 0) doc.SetScoreSize(scoreSize);
    if (!builder.Build(setup)) return Refusal(ImportProblem::OutOfMemory, 0);
    if (scoreSize > 0) doc.SetScoreSize(scoreSize);
    builder.SetTitleLine(0, 0, c.title);
    builder.SetTitleLine(0, 1, c.subtitle);
    builder.SetTitleLine(1, 0, c.fourthText);
    builder.SetTitleLine(2, 0, c.composer);
    builder.SetTitleLine(3, 0, c.thirdText);

    // A key signature where a bar's key differs from the one in force.
    CScore& score = builder.Score();
    int key = 0;
    for (int b = 0; b < bars; ++b) {
        const int k = b + 1 < int(c.bars.size()) ? c.bars[std::size_t(b) + 1].key : 0;
        if (k == 0 || k == key) continue;
        key = k;
        for (int t = 0; t < score.GetTrackCount(); ++t) builder.PutKey(t, b, k);
    }
    if (!kept.empty())
        if (CLine* line = score.GetLine(0)) {
            line->SetTopOffset(Twips(-kept.front()->top));
            // The indent leaves the system at least half the printable width.
            const CPageSetup& ps = doc.pageSetup;
            const int printable = (ps.GetPaperWidth() - ps.GetLeftMargin() - ps.GetRightMargin()) * 20;
            line->SetLeftIndent(std::clamp<int>(line->GetLeftIndent(), 0, std::max(0, printable / 2)));
        }

    score.Reindex();
    score.RecalcBars(false);
    for (int b = 0; b < score.GetBarCount(); ++b)
        if (CBar* bar = score.GetBar(b); bar && !bar->Respace()) return Refusal(ImportProblem::OutOfMemory, 0);
    for (int p = 0; p < score.GetPageCount(); ++p)
        if (CPage* page = score.GetPage(p)) {
            page->SpaceStaves(false);
            page->StretchToBottom();
        }
    doc.LayoutAllPages(true);
    // The page setup settled as after reading a score file, so that the first save is what every
    // later open and save gives back.
    ScoreFile::SettlePageSetup(doc);
    doc.FixPageSetup();
    return outcome;
}

}  // namespace

ImportOutcome ReadEtf(const std::uint8_t* bytes, std::size_t size, EtfContents* out) {
    *out = EtfContents{};
    EtfReader reader(bytes, size, *out);
    return reader.Run();
}

ImportOutcome ImportEtf(const std::uint8_t* bytes, std::size_t size, CZelDoc& doc) {
    return RunImport(doc, [&] {
        EtfContents contents;
        ImportOutcome outcome = ReadEtf(bytes, size, &contents);
        if (outcome.code) return outcome;
        BuildPort port;
        doc.MakeCurrent();
        return BuildFromEtf(contents, doc);
    });
}

}  // namespace formats
