#include "formats/ScowFile.h"

#include <algorithm>
#include <cstring>

namespace formats {
namespace {

// Where reading stopped and why; thrown inside the reader, caught by ReadScowFile.
struct Refusal {
    int code;
    const char* reason;
    std::size_t offset;
};

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::size_t Pos() const { return pos_; }
    void Fail(const char* reason, int code = 101) const { throw Refusal{code, reason, pos_}; }
    // The next n bytes, which must be in the file.
    const std::uint8_t* Take(std::size_t n, const char* what) {
        if (n > size_ - pos_) Fail(what);
        const std::uint8_t* p = bytes_ + pos_;
        pos_ += n;
        return p;
    }
    const std::uint8_t* At(std::size_t offset) const { return bytes_ + offset; }

private:
    const std::uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

std::uint32_t U32(const std::uint8_t* p) { return std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24; }

struct BlockHead {
    char tag[5] = {};
    std::uint32_t length = 0;
    int count = 0;  // the low 16 bits, signed
};

BlockHead ReadHead(Reader& r, const char* what) {
    const std::uint8_t* p = r.Take(8, what);
    BlockHead h;
    std::memcpy(h.tag, p, 4);
    h.length = U32(p + 4);
    h.count = S16(p + 4);
    return h;
}

// A record of at most `cap` bytes after its head: its first `used` bytes, zeros past its length.
std::vector<std::uint8_t> ReadRecord(Reader& r, std::size_t used, const char* what) {
    const BlockHead h = ReadHead(r, what);
    if (h.count < 0 || std::size_t(h.count) > ScowFile::kMaxRecord) r.Fail(what);
    const std::uint8_t* body = r.Take(std::size_t(h.count), what);
    std::vector<std::uint8_t> out(used, 0);
    std::memcpy(out.data(), body, std::min(used, std::size_t(h.count)));
    return out;
}

void ReadTrack(Reader& r, ScowFile& f) {
    ReadHead(r, "a track record");
    const std::size_t size = f.older ? 104 : 234;
    std::uint8_t body[234] = {};
    std::memcpy(body, r.Take(size, "a track record"), size);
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
    if (t.staves > 4) r.Fail("a track of more than four staves");
    f.scoreTracks += t.staves;
    if (f.scoreTracks > ScowFile::kMaxScoreTracks) r.Fail("more staves than a score holds");
    f.tracks.push_back(std::move(t));
}

void ReadTexts(const std::uint8_t* body, std::size_t length, Reader& r, ScowFile& f) {
    if (length < 8) r.Fail("a text block");
    const int count = S16(body + 2);
    if (count < 0) r.Fail("a text block");
    std::size_t at = 8;
    for (int i = 0; i < count; ++i) {
        if (length - at < 2) r.Fail("a text entry");
        const int l = S16(body + at);
        if (l < 0 || std::size_t(l) > length - at - 2) r.Fail("a text entry");
        // The entry from its length word: the run count at 2, the run starts, the style runs,
        // then the text up to the entry's last 2 bytes.
        const std::uint8_t* e = body + at;
        const std::size_t entry = std::size_t(l) + 2;
        const int n = entry >= 4 ? S16(e + 2) : 0;
        if (n < 0 || 4 + std::size_t(n) * 10 > entry) r.Fail("a text entry's runs");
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

void ReadFile(Reader& r, ScowFile& f) {
    const std::uint8_t* head = r.Take(8, "the file's magic");
    if (std::memcmp(head, "SCOW", 4) == 0) {
        f.mtiw = false;
    } else if (std::memcmp(head, "MTIW", 4) == 0) {
        f.mtiw = true;
    } else {
        r.Fail("neither SCOW nor MTIW");
    }
    f.headerLength = U32(head + 4);
    if (f.mtiw && f.headerLength == 166) r.Fail("an MTIW header of 166 bytes", 105);
    if (f.mtiw && f.headerLength != 194 && f.headerLength != 196) r.Fail("an MTIW header length");
    r.Take(ScowFile::kHeaderSize, "the header");
    const std::uint8_t* h = r.At(0);
    f.version = S16(h + 40);
    if (f.version < 0x300) r.Fail("a version before 0x300", 105);
    f.older = f.version < 0x420;
    f.systemCount = S16(h + 46);
    f.pageCount = S16(h + 48);
    f.trackCount = h[50];
    f.barCount = S16(h + 52);
    f.options = h[61];
    f.restVoices = h[63];
    if (f.systemCount < 0 || f.pageCount < 0 || f.barCount < 0) r.Fail("a negative count in the header");
    if (f.trackCount > ScowFile::kMaxFileTracks) r.Fail("more than 64 tracks");

    for (int i = 0; i < f.trackCount; ++i) ReadTrack(r, f);
    for (int i = 0; i < f.pageCount; ++i) {
        const std::vector<std::uint8_t> body = ReadRecord(r, 18, "a page record");
        f.pages.push_back({S16(body.data()), S16(body.data() + 2)});
    }
    for (int i = 0; i < f.systemCount; ++i) f.systems.push_back({ReadRecord(r, ScowSystem::kUsed, "a system record")});
    for (int i = 0; i < f.barCount; ++i) {
        const BlockHead bh = ReadHead(r, "a bar");
        ScowBar bar;
        std::memcpy(bar.header.data(), r.Take(ScowBar::kHeaderSize, "a bar header"), ScowBar::kHeaderSize);
        if (bh.length > ScowFile::kMaxEvents) r.Fail("a bar's events");
        bar.eventsAt = r.Pos();
        bar.eventsLength = bh.length;
        r.Take(bh.length, "a bar's events");
        f.bars.push_back(bar);
    }

    // The trailing blocks, up to and with "FONT"; a block of another tag is passed over whole.
    for (;;) {
        const BlockHead bh = ReadHead(r, "the file ends before its FONT block");
        const std::uint8_t* body = r.Take(bh.length, "a trailing block");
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
            ReadTexts(body, bh.length, r, f);
        } else if (std::strcmp(bh.tag, "FONT") == 0) {
            for (std::size_t at = 0; at < bh.length;) {
                const char* name = reinterpret_cast<const char*>(body + at);
                const std::size_t n = strnlen(name, bh.length - at);
                f.fonts.emplace_back(name, n);
                at += n + 1;
            }
            break;
        }
    }
}

}  // namespace

ImportOutcome ReadScowFile(const std::uint8_t* bytes, std::size_t size, ScowFile* out) {
    *out = ScowFile{};
    ImportOutcome outcome;
    Reader r(bytes, size);
    try {
        ReadFile(r, *out);
    } catch (const Refusal& refusal) {
        outcome.code = refusal.code;
        outcome.reason = refusal.reason;
        outcome.offset = refusal.offset;
    }
    return outcome;
}

}  // namespace formats
