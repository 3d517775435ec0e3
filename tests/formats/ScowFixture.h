// Writes .enc and .mus score files (magics "SCOW" and "MTIW") field by field from a short text
// description, so that the reader's tests and the committed fixtures of
// tests/data/formats/legacy (each beside its .desc) are made from what they say. One statement a
// line; "#" starts a comment; numbers are decimal or 0x hex; names in double quotes.
//
//   magic SCOW|MTIW           length N (the header length word, 196 unless given)
//   headerbytes N             (the header's size with the magic: the length word when that is 194
//                              or 196, else 194)
//   version N                 options B (header byte 61)   restvoices B (header byte 63)
//   tracks N | pages N | systems N | bars N   (header counts; else the records' counts)
//   track "NAME" [staves=N] [clefs=a,b,c,d] [shown=a,b,c,d] [brackets=a,b,c,d] [transpose=N]
//         [size=N] [channels=8 values] [programs=8 values] [volumes=8 values] [staffbyte=N]
//         [bytes=N] [headlength=N]   (the record's size after its head, 234 or 104 by version
//                                     unless given; the head's length word, the size unless given)
//   page FIRST COUNT [pad=N]  system PAGE Y FIRSTBAR COUNT   (pad: zero bytes after the record)
//   staff CLEF KEY SHOWN Y [steps=8 values]   (the next staff of the last system)
//   bar [tempo=N] [sign=c|C] [beat=N] [ticks=N] [meter=N/D] [lead=N] [start=N] [end=N]
//       [flags=N] [endings=N] [width=N] [height=N] [drop=N] [place=N] [nohook]
//   event TIME KIND VOICE TRACK STAFF [len=N] BYTE...  (the kind's body bytes after the head)
//   stop                      (a record of time -1 in the last bar)
//   prec ORIENTATION SIZE     titl MARGINCODE     font "NAME"...
//   text "TEXT" [runs=START:FONT:SIZE:STYLE,...] ...   (one entry per text, "\r" a line break)
//   block TAG LENGTH          (a trailing block of any tag, its body zeros)
//   cut N                     (the file ends after N bytes)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace formatstest {

// Turns a text description into the bytes of a score file in two steps. Each line is split into
// words and kept as a record or as finished bytes; the file is laid out after the last line,
// because the header's counts come from the collected records. Tracks, pages, systems and bars are
// thus grouped by kind whatever their order in the description, while trailing blocks follow in
// statement order. A staff joins the last system and an event the last bar, so those must come
// first. Counts and lengths given explicitly are written even where they contradict the contents.
class ScowFixture {
public:
    // The file the description gives; a statement it cannot read throws std::runtime_error.
    static std::string Make(const std::string& description) {
        ScowFixture f;
        std::istringstream in(description);
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            // A "#" inside quotes belongs to a name such as "G#", so the line is not cut there.
            if (const auto hash = line.find('#'); hash != std::string::npos && !InQuotes(line, hash)) line.resize(hash);
            const std::vector<std::string> words = Split(line);
            if (words.empty()) continue;
            // Statement returns false for a statement it does not know or cannot place; only that
            // path adds the line number. A bad number throws from Num with its own message.
            if (!f.Statement(words)) throw std::runtime_error("line " + std::to_string(number) + ": " + line);
        }
        return f.Bytes();
    }

private:
    struct Track {
        std::string name;
        // In the last three fields -1 means "not given": the written value then comes from staves,
        // the version's record size or the record's real size.
        int staves = 1, transpose = 0, size = 2, staffByte = -1, bytes = -1, headLength = -1;
        int clefs[4] = {}, shown[4] = {1, 1, 1, 1}, brackets[4] = {};
        int channels[8] = {}, programs[8] = {}, volumes[8] = {};
    };
    struct Page {
        int first = 0, count = 0, pad = 0;
    };
    struct Staff {
        int clef = 0, key = 0, shown = 1, y = 0;
        int steps[8] = {};
    };
    struct System {
        int page = 0, y = 0, first = 0, count = 0;
        std::vector<Staff> staves;
    };
    struct Bar {
        int tempo = 120, beat = 240, ticks = 960, num = 4, den = 4, lead = 20, start = 0, end = 0, flags = 0,
            endings = 0, width = 200, height = 0, drop = 0, place = 0;
        char sign = 0;
        bool nohook = false;
        // Events already encoded by EventStatement and "stop", in statement order; their byte
        // count becomes the bar's length word.
        std::string events;
    };

    // An odd number of quote marks before the position means it lies inside a quoted name.
    static bool InQuotes(const std::string& s, std::size_t at) {
        bool in = false;
        for (std::size_t i = 0; i < at; ++i)
            if (s[i] == '"') in = !in;
        return in;
    }
    // Quoted words keep their quote marks, so that Quoted can later tell a name from a bare word:
    // track "Grand Piano" staves=2 gives three words. A quote mark opens a name only at the start
    // of a word.
    static std::vector<std::string> Split(const std::string& line) {
        std::vector<std::string> words;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
                continue;
            }
            std::size_t j = i;
            if (line[i] == '"') {
                j = line.find('"', i + 1);
                // An unclosed quote takes the rest of the line as one word; lacking its closing
                // mark, that word is rejected if it is read as a name.
                if (j == std::string::npos) j = line.size();
                words.push_back(line.substr(i, j - i + 1));
                i = j + 1;
                continue;
            }
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
        return words;
    }
    static long Num(const std::string& s) {
        char* end = nullptr;
        // Base 0 lets strtol pick the base from the prefix: 0x1F is hex, and a leading zero means
        // octal, so 010 is 8.
        const long v = std::strtol(s.c_str(), &end, 0);
        // The whole word must be consumed, so "12a" fails. The empty word needs its own test,
        // because strtol then stops at the terminator just as it does after a good number.
        if (s.empty() || *end) throw std::runtime_error("not a number: " + s);
        return v;
    }
    static std::string Quoted(const std::string& s) {
        if (s.size() < 2 || s.front() != '"' || s.back() != '"') throw std::runtime_error("not a name: " + s);
        return s.substr(1, s.size() - 2);
    }
    // Values beyond n are ignored and missing ones leave the defaults standing: shown=0 gives
    // 0,1,1,1.
    static void List(const std::string& value, int* out, int n) {
        std::istringstream in(value);
        std::string item;
        for (int i = 0; i < n && std::getline(in, item, ','); ++i) out[i] = int(Num(item));
    }

    // Low byte first, keeping the low 16 bits, so a negative value is stored in two's complement:
    // -400 is 0xFE70 and becomes 70 FE. The string must already reach at + 2 bytes.
    static void Put16(std::string& b, std::size_t at, long v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
    static void Put32(std::string& b, std::size_t at, unsigned long v) {
        for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = char((v >> (8 * k)) & 0xFF);
    }
    // The eight bytes before each block: four tag characters, then the length, low byte first. The
    // length is passed separately from the body, so the two may differ.
    static std::string Head(const char* tag, unsigned long length) {
        std::string h(8, '\0');
        for (int k = 0; k < 4; ++k) h[std::size_t(k)] = tag[k];
        Put32(h, 4, length);
        return h;
    }

    bool Statement(const std::vector<std::string>& w) {
        const std::string& s = w[0];
        // Reads the numeric word at an index and throws when the line is too short; surplus words
        // go unnoticed by it.
        auto arg = [&](std::size_t i) { return i < w.size() ? Num(w[i]) : throw std::runtime_error("missing value"); };
        if (s == "magic") magic_ = w.at(1);
        else if (s == "length") length_ = arg(1);
        else if (s == "headerbytes") headerBytes_ = arg(1);
        else if (s == "version") version_ = arg(1);
        else if (s == "options") options_ = arg(1);
        else if (s == "restvoices") restVoices_ = arg(1);
        else if (s == "tracks") trackCount_ = arg(1);
        else if (s == "pages") pageCount_ = arg(1);
        else if (s == "systems") systemCount_ = arg(1);
        else if (s == "bars") barCount_ = arg(1);
        else if (s == "track") return TrackStatement(w);
        else if (s == "page") {
            Page p{int(arg(1)), int(arg(2)), 0};
            // The padding is recognised only as the word right after COUNT.
            if (w.size() > 3 && w[3].rfind("pad=", 0) == 0) p.pad = int(Num(w[3].substr(4)));
            pages_.push_back(p);
        }
        else if (s == "system") systems_.push_back({int(arg(1)), int(arg(2)), int(arg(3)), int(arg(4)), {}});
        else if (s == "staff") {
            if (systems_.empty()) return false;
            Staff st{int(arg(1)), int(arg(2)), int(arg(3)), int(arg(4)), {}};
            for (std::size_t i = 5; i < w.size(); ++i)
                if (w[i].rfind("steps=", 0) == 0) List(w[i].substr(6), st.steps, 8);
            systems_.back().staves.push_back(st);
        } else if (s == "bar") return BarStatement(w);
        else if (s == "event") return EventStatement(w);
        else if (s == "stop") {
            if (bars_.empty()) return false;
            // The explicit size 4 is needed because the literal contains zero bytes, at which a
            // plain string conversion would stop. FF FF is -1 as a 16-bit time.
            bars_.back().events += std::string("\xFF\xFF\0\0", 4);
        } else if (s == "prec") {
            std::string body(60, '\0');
            Put16(body, 44, arg(1));
            Put16(body, 52, arg(2));
            trailing_ += Head("PREC", body.size()) + body;
        } else if (s == "titl") {
            std::string body(2406, '\0');
            Put16(body, 2404, arg(1));
            trailing_ += Head("TITL", body.size()) + body;
        } else if (s == "font") {
            std::string body;
            // Each name ends with a zero byte. With no names the block is still written, with a
            // length of 0.
            for (std::size_t i = 1; i < w.size(); ++i) body += Quoted(w[i]) + '\0';
            trailing_ += Head("FONT", body.size()) + body;
        } else if (s == "text") {
            // Eight bytes precede the entries; the entry count goes in at offset 2 once all the
            // words have been read.
            std::string body(8, '\0');
            long entries = 0;
            for (std::size_t i = 1; i < w.size(); ++i) {
                // This word was already consumed by the text before it, which looks one word
                // ahead.
                if (w[i].rfind("runs=", 0) == 0) continue;
                // Its runs (one from 0 in font 0 at 12 points unless the word after it gives
                // them), the text ("\r" a carriage return), two closing bytes.
                std::vector<int> runs = {0, 0, 12, 0};
                if (i + 1 < w.size() && w[i + 1].rfind("runs=", 0) == 0) {
                    runs.clear();
                    std::istringstream list(w[i + 1].substr(5));
                    std::string run;
                    while (std::getline(list, run, ',')) {
                        // Fresh zeros for each run, so fields left out are 0: "8:1" is start 8,
                        // font 1, size 0, style 0.
                        int r[4] = {};
                        std::istringstream fields(run);
                        std::string field;
                        for (int k = 0; k < 4 && std::getline(fields, field, ':'); ++k) r[k] = int(Num(field));
                        runs.insert(runs.end(), r, r + 4);
                    }
                }
                const std::size_t n = runs.size() / 4;
                // An entry opens with its length and run count, then all the starts at 4 bytes
                // each, then all the formats at 6 bytes each. With two runs the starts are at 4
                // and 8, the formats at 12 and 18, and the text begins at 24.
                std::string entry(4 + 10 * n, '\0');
                Put16(entry, 2, long(n));
                for (std::size_t k = 0; k < n; ++k) {
                    Put16(entry, 4 + 4 * k, runs[4 * k]);
                    Put16(entry, 4 + 4 * n + 6 * k, runs[4 * k + 1]);
                    Put16(entry, 4 + 4 * n + 6 * k + 2, runs[4 * k + 2]);
                    entry[4 + 4 * n + 6 * k + 4] = char(runs[4 * k + 3]);
                }
                std::string text = Quoted(w[i]);
                // The description holds a backslash and an "r" as two characters; each pair
                // becomes one carriage return before the entry's length is taken.
                for (std::size_t at; (at = text.find("\\r")) != std::string::npos;) text.replace(at, 2, "\r");
                entry += text + std::string(2, '\0');
                // The length leaves out its own two bytes: "dolce" with one run makes 14 + 5 + 2 =
                // 21 bytes and stores 19.
                Put16(entry, 0, long(entry.size()) - 2);
                body += entry;
                ++entries;
            }
            Put16(body, 2, entries);
            trailing_ += Head("TEXT", body.size()) + body;
        } else if (s == "block") {
            // Head copies exactly four tag characters, so a tag of another length is refused.
            if (w.size() < 3 || w[1].size() != 4) return false;
            trailing_ += Head(w[1].c_str(), unsigned(arg(2))) + std::string(std::size_t(arg(2)), '\0');
        } else if (s == "cut") cut_ = arg(1);
        else return false;
        return true;
    }

    // Options may come in any order, and a repeated one overrides the earlier. An unknown key or a
    // word without "=" fails the statement, so a misspelt option is reported instead of dropped.
    bool TrackStatement(const std::vector<std::string>& w) {
        Track t;
        t.name = Quoted(w.at(1));
        for (std::size_t i = 2; i < w.size(); ++i) {
            const std::size_t eq = w[i].find('=');
            if (eq == std::string::npos) return false;
            const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (key == "staves") t.staves = int(Num(value));
            else if (key == "clefs") List(value, t.clefs, 4);
            else if (key == "shown") List(value, t.shown, 4);
            else if (key == "brackets") List(value, t.brackets, 4);
            else if (key == "transpose") t.transpose = int(Num(value));
            else if (key == "size") t.size = int(Num(value));
            else if (key == "channels") List(value, t.channels, 8);
            else if (key == "programs") List(value, t.programs, 8);
            else if (key == "volumes") List(value, t.volumes, 8);
            else if (key == "staffbyte") t.staffByte = int(Num(value));
            else if (key == "bytes") t.bytes = int(Num(value));
            else if (key == "headlength") t.headLength = int(Num(value));
            else return false;
        }
        tracks_.push_back(t);
        return true;
    }

    // Starts from a 4/4 bar of 960 ticks with a beat of 240. The meter does not adjust those two:
    // meter=3/4 alone still writes 960 ticks, so give ticks=720 as well.
    bool BarStatement(const std::vector<std::string>& w) {
        Bar b;
        for (std::size_t i = 1; i < w.size(); ++i) {
            if (w[i] == "nohook") {
                b.nohook = true;
                continue;
            }
            const std::size_t eq = w[i].find('=');
            if (eq == std::string::npos) return false;
            const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (key == "sign") b.sign = value.empty() ? 0 : value[0];
            else if (key == "meter") {
                const std::size_t slash = value.find('/');
                if (slash == std::string::npos) return false;
                b.num = int(Num(value.substr(0, slash)));
                b.den = int(Num(value.substr(slash + 1)));
            } else {
                // Picks the member that the key names, so that one assignment serves all the plain
                // numeric options; null marks an unknown key.
                int* field = key == "tempo" ? &b.tempo : key == "beat" ? &b.beat : key == "ticks" ? &b.ticks
                           : key == "lead" ? &b.lead : key == "start" ? &b.start : key == "end" ? &b.end
                           : key == "flags" ? &b.flags : key == "endings" ? &b.endings : key == "width" ? &b.width
                           : key == "height" ? &b.height : key == "drop" ? &b.drop : key == "place" ? &b.place
                           : nullptr;
                if (!field) return false;
                *field = int(Num(value));
            }
        }
        bars_.push_back(b);
        return true;
    }

    bool EventStatement(const std::vector<std::string>& w) {
        // Needs a bar to join, and the statement word plus its five head values; the body may be
        // empty.
        if (bars_.empty() || w.size() < 6) return false;
        std::string body;
        long length = -1;
        for (std::size_t i = 6; i < w.size(); ++i) {
            // A given length changes only the length byte in the head; the body bytes are written
            // in full regardless.
            if (w[i].rfind("len=", 0) == 0) length = Num(w[i].substr(4));
            else body.push_back(char(Num(w[i]) & 0xFF));
        }
        // The five head bytes are time (two), kind and voice, length, track and staff. Kind 9 with
        // voice 2 packs to 0x92, and track 1 with staff 1 to 0x41. The length counts the head too
        // and has a single byte, so a body of up to 250 bytes fits.
        std::string e(5, '\0');
        Put16(e, 0, Num(w[1]));
        e[2] = char(((Num(w[2]) & 0x0F) << 4) | (Num(w[3]) & 0x07));
        e[3] = char(length >= 0 ? length : long(5 + body.size()));
        e[4] = char((Num(w[4]) & 0x3F) | ((Num(w[5]) & 0x03) << 6));
        bars_.back().events += e + body;
        return true;
    }

    std::string Bytes() const {
        std::string b = magic_;
        // Exactly four characters, padded with spaces or cut, so that the offsets below hold for
        // any magic.
        b.resize(4, ' ');
        b += std::string(4, '\0');
        Put32(b, 4, unsigned(length_));
        // An explicit size wins; otherwise the length word counts only when it is 194 or 196. A
        // length of 166 is therefore written into a header of 194 bytes.
        const long header = headerBytes_ >= 0 ? headerBytes_ : length_ == 194 || length_ == 196 ? length_ : 194;
        // The floor of 194 keeps the fixed offsets written below inside the header, so a smaller
        // headerbytes has no effect. Eight bytes are already there.
        b += std::string(std::size_t(std::max(header, 194L)) - 8, '\0');
        Put16(b, 40, version_);
        Put16(b, 46, systemCount_ >= 0 ? systemCount_ : long(systems_.size()));
        Put16(b, 48, pageCount_ >= 0 ? pageCount_ : long(pages_.size()));
        // The track count is one byte, unlike the 16-bit counts around it. As with those, a given
        // 0 is written as 0; only -1 falls back to the number of records.
        b[50] = char(trackCount_ >= 0 ? trackCount_ : long(tracks_.size()));
        Put16(b, 52, barCount_ >= 0 ? barCount_ : long(bars_.size()));
        b[61] = char(options_);
        b[63] = char(restVoices_);
        const bool older = version_ < 0x420;
        for (const Track& t : tracks_) {
            // The record is first made long enough for the highest offset written, 33 or 203 by
            // version, even when fewer bytes are asked for.
            std::string r(std::size_t(std::max(t.bytes >= 0 ? t.bytes : older ? 104 : 234, older ? 34 : 204)), '\0');
            // At most 32 bytes of the name are kept; a shorter one is followed by zeros.
            for (std::size_t k = 0; k < t.name.size() && k < 32; ++k) r[k] = t.name[k];
            if (older) {
                r[33] = char(t.staffByte >= 0 ? t.staffByte : t.staves);
            } else {
                r[161] = char(t.staffByte >= 0 ? t.staffByte : t.staves);
                for (int k = 0; k < 4; ++k) {
                    r[162 + std::size_t(k)] = char(t.shown[k]);
                    r[168 + std::size_t(k)] = char(t.brackets[k]);
                    r[172 + std::size_t(k)] = char(t.clefs[k]);
                }
                r[165] = char(t.transpose);
                r[176] = char(t.size);
                for (int v = 0; v < 8; ++v) {
                    r[180 + std::size_t(v)] = char(t.channels[v]);
                    r[188 + std::size_t(v)] = char(t.programs[v]);
                    r[196 + std::size_t(v)] = char(t.volumes[v]);
                }
            }
            // Only now cut to the requested size, after the writes that need the full length; a
            // short record simply loses its last fields.
            if (t.bytes >= 0) r.resize(std::size_t(t.bytes));
            b += Head("TRAK", t.headLength >= 0 ? unsigned(t.headLength) : r.size()) + r;
        }
        for (const Page& p : pages_) {
            // The padding is part of the record's stated length: pad=4 gives a length word of 22.
            std::string r(18 + std::size_t(p.pad), '\0');
            Put16(r, 0, p.first);
            Put16(r, 2, p.count);
            b += Head("PAGE", r.size()) + r;
        }
        for (const System& s : systems_) {
            // Has 27 bytes, then 30 for each staff, then 30 more. A system without staves still
            // gets one zero slot, so it takes 87 bytes, as with one staff; two staves take 117.
            std::string r(27 + 30 * std::max<std::size_t>(s.staves.size(), 1) + 30, '\0');
            Put16(r, 0, s.page);
            Put16(r, 2, s.y);
            Put16(r, 10, s.first);
            Put16(r, 12, s.count);
            for (std::size_t k = 0; k < s.staves.size(); ++k) {
                const Staff& st = s.staves[k];
                r[27 + 30 * k] = char(st.clef);
                r[28 + 30 * k] = char(st.key);
                r[32 + 30 * k] = char(st.shown);
                Put16(r, 40 + 30 * k, st.y);
                for (int v = 0; v < 8; ++v) r[48 + 30 * k + std::size_t(v)] = char(st.steps[v]);
            }
            b += Head("SYST", r.size()) + r;
        }
        for (const Bar& bar : bars_) {
            std::string h(54, '\0');
            Put16(h, 0, bar.tempo);
            h[2] = bar.sign;
            Put16(h, 4, bar.beat);
            Put16(h, 6, bar.ticks);
            h[8] = char(bar.num);
            h[9] = char(bar.den);
            h[11] = char(bar.lead);
            h[12] = char(bar.start);
            h[13] = char(bar.end);
            h[14] = char(bar.flags);
            h[15] = char(bar.endings);
            Put16(h, 16, bar.width);
            h[18] = char(bar.height);
            h[19] = char(bar.drop);
            h[36] = char(bar.place);
            h[37] = char(bar.nohook ? 1 : 0);
            // The length counts the events alone, not the 54 bytes between head and events. A bar
            // holding only "stop" states 4 but occupies 8 + 54 + 4 = 66 bytes.
            b += Head("MEAS", bar.events.size()) + h + bar.events;
        }
        b += trailing_;
        // Cutting comes last, so the lengths and counts already written stay as they were. With
        // one default track, "cut 300" ends inside a record that starts at 196 and would run to
        // 438. A cut past the end changes nothing.
        if (cut_ >= 0 && std::size_t(cut_) < b.size()) b.resize(std::size_t(cut_));
        return b;
    }

    std::string magic_ = "SCOW";
    long length_ = 196, headerBytes_ = -1, version_ = 0x420, options_ = 0, restVoices_ = 0;
    // -1 means "not given": the counts then follow the records, and the file is left whole.
    long trackCount_ = -1, pageCount_ = -1, systemCount_ = -1, barCount_ = -1, cut_ = -1;
    std::vector<Track> tracks_;
    std::vector<Page> pages_;
    std::vector<System> systems_;
    std::vector<Bar> bars_;
    // Finished blocks, heads included, appended as their statements are read.
    std::string trailing_;
};

}  // namespace formatstest
