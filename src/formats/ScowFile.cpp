#include "formats/ScowFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace formats {
namespace {

// Where reading stopped and why: the problem, the byte where the record it names begins and the
// record's number; thrown inside the reader, caught by ReadScowFile.
struct ScowRefusal {
    ImportProblem problem;
    std::size_t offset;
    int record;
};

class ScowImage {
public:
    ScowImage(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::size_t Pos() const { return pos_; }
    std::size_t Size() const { return size_; }
    [[noreturn]] static void Fail(ImportProblem problem, std::size_t at, int record = 0) {
        throw ScowRefusal{problem, at, record};
    }
    // The next n bytes, which must be in the file; else the problem, at the byte `at`.
    const std::uint8_t* Take(std::size_t n, ImportProblem problem, std::size_t at, int record = 0) {
        if (n > size_ - pos_) Fail(problem, at, record);
        const std::uint8_t* p = bytes_ + pos_;
        pos_ += n;
        return p;
    }
    void Seek(std::size_t at) { pos_ = std::min(at, size_); }
    const std::uint8_t* At(std::size_t offset) const { return bytes_ + offset; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::uint32_t U32(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24; }

struct ScowBlockHead {
    char tag[5] = {};
    std::uint32_t length = 0;
    int count = 0;  // the low 16 bits, signed
};

ScowBlockHead ReadHead(ScowImage& r, ImportProblem problem, std::size_t at, int record) {
    const std::uint8_t* p = r.Take(8, problem, at, record);
    ScowBlockHead h;
    std::memcpy(h.tag, p, 4);
    h.length = U32(p + 4);
    h.count = S16(p + 4);
    return h;
}

// A record of at most 16,000 bytes after its head: its first `used` bytes, zeros past its length.
std::vector<std::uint8_t> ReadRecord(ScowImage& r, std::size_t used, ImportProblem problem, int record) {
    const std::size_t at = r.Pos();
    const ScowBlockHead h = ReadHead(r, problem, at, record);
    if (h.count < 0 || std::size_t(h.count) > ScowFile::kMaxRecord) ScowImage::Fail(problem, at, record);
    const std::uint8_t* body = r.Take(std::size_t(h.count), problem, at, record);
    std::vector<std::uint8_t> out(used, 0);
    std::memcpy(out.data(), body, std::min(used, std::size_t(h.count)));
    return out;
}

// The bytes of a track record that hold its fields: up to the volumes (the long record), up to
// the staff count (the short one).
constexpr std::size_t kTrackFieldsLong = 204, kTrackFieldsShort = 34;

void ReadTrack(ScowImage& r, ScowFile& f, const ScowLayout& layout, int index) {
    const std::size_t at = r.Pos();
    const int record = index + 1;
    const ScowBlockHead head = ReadHead(r, ImportProblem::ScowTrackRecord, at, record);
    const std::size_t fixed = f.older ? ScowFile::kShortTrackRecord : ScowFile::kLongTrackRecord;
    // The record's own length, when the layout reads it and it holds the fields; else the size
    // of the version.
    std::size_t size = fixed;
    if (layout.trackSizeFromHead && head.count >= int(f.older ? kTrackFieldsShort : kTrackFieldsLong) &&
        std::size_t(head.count) <= ScowFile::kMaxRecord) {
        size = std::size_t(head.count);
        if (size != fixed) f.trackSizesFromHeads = true;
    }
    std::uint8_t body[ScowFile::kLongTrackRecord] = {};
    std::memcpy(body, r.Take(size, ImportProblem::ScowTrackRecord, at, record), std::min(size, sizeof body));
    ScowTrack t;
    const char* name = reinterpret_cast<const char*>(body);
    t.name.assign(name, strnlen(name, 31));
    if (f.older) {
        // The short record holds the staff count alone; the staves show, unbracketed, in the
        // treble clef at full size.
        t.staves = body[33] ? body[33] : 1;
        t.shown.fill(1);
    } else {
        t.staves = body[161] ? body[161] : 1;
        std::memcpy(t.shown.data(), body + 162, 4);
        t.transpose = std::int8_t(body[165]);
        std::memcpy(t.brackets.data(), body + 168, 4);
        std::memcpy(t.clefs.data(), body + 172, 4);
        t.sizeCode = body[176];
        std::memcpy(t.channels.data(), body + 180, 8);
        std::memcpy(t.programs.data(), body + 188, 8);
        std::memcpy(t.volumes.data(), body + 196, 8);
    }
    if (t.staves > 4) ScowImage::Fail(ImportProblem::ScowTrackStaves, at, record);
    f.scoreTracks += t.staves;
    if (f.scoreTracks > ScowFile::kMaxScoreTracks) ScowImage::Fail(ImportProblem::ScowTooManyStaves, at, record);
    f.tracks.push_back(std::move(t));
}

void ReadTexts(const std::uint8_t* body, std::size_t length, std::size_t blockAt, ScowFile& f) {
    const std::size_t bodyAt = blockAt + 8;
    if (length < 8) ScowImage::Fail(ImportProblem::ScowTextEntry, blockAt, 0);
    const int count = S16(body + 2);
    if (count < 0) ScowImage::Fail(ImportProblem::ScowTextEntry, blockAt, 0);
    std::size_t at = 8;
    for (int i = 0; i < count; ++i) {
        const int record = i + 1;
        if (length - at < 2) ScowImage::Fail(ImportProblem::ScowTextEntry, bodyAt + at, record);
        const int l = S16(body + at);
        if (l < 0 || std::size_t(l) > length - at - 2) ScowImage::Fail(ImportProblem::ScowTextEntry, bodyAt + at, record);
        // The entry from its length word: the run count at 2, the run starts, the style runs,
        // then the text up to the entry's last 2 bytes.
        const std::uint8_t* e = body + at;
        const std::size_t entry = std::size_t(l) + 2;
        const int n = entry >= 4 ? S16(e + 2) : 0;
        if (n < 0 || 4 + std::size_t(n) * 10 > entry) ScowImage::Fail(ImportProblem::ScowTextEntry, bodyAt + at, record);
        ScowText text;
        for (int k = 0; k < n; ++k) {
            ScowText::Run run;
            run.start = std::max(0, S16(e + 4 + 4 * k));
            const std::uint8_t* style = e + 4 + 4 * std::size_t(n) + 6 * k;
            run.font = S16(style);
            run.size = S16(style + 2);
            run.style = style[4];
            text.runs.push_back(run);
        }
        const std::size_t from = 4 + std::size_t(n) * 10;
        const std::size_t to = entry >= from + 2 ? entry - 2 : from;
        for (std::size_t k = from; k < to; ++k) {
            const std::uint8_t c = e[k];
            if (c == 10) continue;
            if (c == 4) {
                if (k + 1 < to) text.text.push_back('\r');
                continue;
            }
            text.text.push_back(char(c));
        }
        f.texts.push_back(std::move(text));
        at += entry;
    }
}

// The magic, the header length word and the header's fields; a file refused here is refused
// whatever its layout.
void ReadHeader(ScowImage& r, ScowFile& f) {
    const std::uint8_t* head = r.Take(8, ImportProblem::ScowMagic, 0);
    if (std::memcmp(head, "SCOW", 4) == 0) {
        f.mtiw = false;
    } else if (std::memcmp(head, "MTIW", 4) == 0) {
        f.mtiw = true;
    } else {
        ScowImage::Fail(ImportProblem::ScowMagic, 0);
    }
    f.headerLength = U32(head + 4);
    if (f.mtiw && f.headerLength == 166) ScowImage::Fail(ImportProblem::ScowMtiwHeader166, 4);
    if (f.mtiw && f.headerLength != ScowFile::kShortHeader && f.headerLength != ScowFile::kLongHeader)
        ScowImage::Fail(ImportProblem::ScowMtiwHeaderLength, 4);
    r.Take(ScowFile::kHeaderSize, ImportProblem::ScowHeaderCut, 8);
    const std::uint8_t* h = r.At(0);
    f.version = S16(h + 40);
    if (f.version < 0x300) ScowImage::Fail(ImportProblem::ScowVersionTooOld, 40);
    f.older = f.version < 0x420;
    f.systemCount = S16(h + 46);
    f.pageCount = S16(h + 48);
    f.trackCount = h[50];
    f.barCount = S16(h + 52);
    f.options = h[61];
    f.restVoices = h[63];
    if (f.systemCount < 0 || f.pageCount < 0 || f.barCount < 0) ScowImage::Fail(ImportProblem::ScowNegativeCount, 46);
    if (f.trackCount > ScowFile::kMaxFileTracks) ScowImage::Fail(ImportProblem::ScowTooManyTracks, 50);
    if (f.trackCount == 0) ScowImage::Fail(ImportProblem::ScowNoTrack, 50);
}

// The records after the header, read in one layout, up to and with the "FONT" block.
void ReadRecords(ScowImage& r, ScowFile& f, const ScowLayout& layout) {
    f.layout = layout;
    if (layout.recordsAt > r.Size()) ScowImage::Fail(ImportProblem::ScowHeaderCut, 8);
    r.Seek(layout.recordsAt);
    for (int i = 0; i < f.trackCount; ++i) ReadTrack(r, f, layout, i);
    for (int i = 0; i < f.pageCount; ++i) {
        const std::vector<std::uint8_t> body = ReadRecord(r, 18, ImportProblem::ScowPageRecord, i + 1);
        f.pages.push_back({S16(body.data()), S16(body.data() + 2)});
    }
    for (int i = 0; i < f.systemCount; ++i)
        f.systems.push_back({ReadRecord(r, ScowSystem::kUsed, ImportProblem::ScowSystemRecord, i + 1)});
    for (int i = 0; i < f.barCount; ++i) {
        const std::size_t at = r.Pos();
        const ScowBlockHead bh = ReadHead(r, ImportProblem::ScowBarHead, at, i + 1);
        ScowBar bar;
        std::memcpy(bar.header.data(), r.Take(ScowBar::kHeaderSize, ImportProblem::ScowBarHead, at, i + 1), ScowBar::kHeaderSize);
        if (bh.length > ScowFile::kMaxEvents) ScowImage::Fail(ImportProblem::ScowBarEvents, at, i + 1);
        bar.eventsAt = r.Pos();
        bar.eventsLength = bh.length;
        r.Take(bh.length, ImportProblem::ScowBarEvents, at, i + 1);
        f.bars.push_back(bar);
    }

    // The trailing blocks, up to and with "FONT". A block of another tag is passed over whole
    // when its body is in the file; a head whose length runs past the file's end is passed over
    // alone, and the next head read at the byte after it.
    for (int block = 1;; ++block) {
        const std::size_t at = r.Pos();
        const ScowBlockHead bh = ReadHead(r, ImportProblem::ScowNoFontBlock, at, block);
        const bool known = std::strcmp(bh.tag, "PREC") == 0 || std::strcmp(bh.tag, "TITL") == 0 ||
                           std::strcmp(bh.tag, "TEXT") == 0 || std::strcmp(bh.tag, "FONT") == 0;
        if (!known && bh.length > r.Size() - r.Pos()) continue;
        const std::uint8_t* body = r.Take(bh.length, ImportProblem::ScowTrailingBlock, at, block);
        if (std::strcmp(bh.tag, "PREC") == 0) {
            f.hasPrec = true;
            if (bh.length >= 54) {
                f.orientation = S16(body + 44);
                f.scoreSize = S16(body + 52);
            }
            if (f.scoreSize <= 0 || f.older || bh.length < 54) {
                f.orientation = 1;
                f.scoreSize = 100;
            }
        } else if (std::strcmp(bh.tag, "TITL") == 0) {
            f.titles.assign(body, body + bh.length);
        } else if (std::strcmp(bh.tag, "TEXT") == 0) {
            f.texts.clear();
            ReadTexts(body, bh.length, at, f);
        } else if (std::strcmp(bh.tag, "FONT") == 0) {
            for (std::size_t k = 0; k < bh.length;) {
                const char* name = reinterpret_cast<const char*>(body + k);
                const std::size_t n = strnlen(name, bh.length - k);
                f.fonts.emplace_back(name, n);
                k += n + 1;
            }
            break;
        }
    }
}

// The layouts to read the records in, the file's own first: where they start (the header length
// word when it is one of the two header lengths, else both in turn), with the track records as
// long as their heads say, then as long as the version makes them.
std::vector<ScowLayout> LayoutsOf(const ScowFile& f) {
    std::vector<std::size_t> starts;
    if (f.headerLength == ScowFile::kShortHeader || f.headerLength == ScowFile::kLongHeader)
        starts.push_back(f.headerLength);
    else
        starts = {ScowFile::kShortHeader, ScowFile::kLongHeader};
    std::vector<ScowLayout> layouts;
    for (std::size_t at : starts) {
        layouts.push_back({at, true});
        layouts.push_back({at, false});
    }
    return layouts;
}

}  // namespace

ImportOutcome ReadScowFile(const std::uint8_t* bytes, std::size_t size, ScowFile* out) {
    *out = ScowFile{};
    try {
        ScowImage header(bytes, size);
        ReadHeader(header, *out);
    } catch (const ScowRefusal& refusal) {
        return Refusal(refusal.problem, refusal.offset, refusal.record);
    }
    // Each layout in turn; the first that reads the whole file is the file's. When none does,
    // the refusal is what the file's own layout ran into.
    const ScowFile header = *out;
    std::optional<ScowRefusal> first;
    for (const ScowLayout& layout : LayoutsOf(header)) {
        // Track records as long as the version makes them are read only when some head gave
        // another length (else that reading was this one).
        if (!layout.trackSizeFromHead && first && !out->trackSizesFromHeads && out->layout.recordsAt == layout.recordsAt)
            continue;
        *out = header;
        ScowImage r(bytes, size);
        try {
            ReadRecords(r, *out, layout);
            return {};
        } catch (const ScowRefusal& refusal) {
            if (!first) first = refusal;
        }
    }
    *out = header;
    return Refusal(first->problem, first->offset, first->record);
}

}  // namespace formats
