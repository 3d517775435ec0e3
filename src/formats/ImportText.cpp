/*
 * Turns a file image into one 8-bit text and converts pieces of it to the program's code page.
 * Decode picks the encoding from the first bytes or the XML declaration, fills text_ and, through
 * Note, records in marks_ how decoded positions map back to file positions. FileOffset searches
 * those marks, and ToCodePage relies on source_ to know whether the text is UTF-8 or already in
 * the code page. Decode therefore has to run before either gives a meaningful answer.
 */
#include "formats/ImportText.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/CodePage.h"

namespace formats {
namespace {

bool StartsWith(const std::uint8_t* bytes, std::size_t size, std::initializer_list<std::uint8_t> prefix) {
    // The length test comes first, so a file shorter than the prefix is never read past its end.
    if (size < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes);
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The encoding the declaration at the start of an 8-bit text names ("" when none).
std::string DeclaredEncoding(const std::uint8_t* bytes, std::size_t size) {
    // A declaration is looked for in the first 256 bytes only; the view is cut to the file's size
    // when that is smaller.
    const std::string_view head(reinterpret_cast<const char*>(bytes), std::min<std::size_t>(size, 256));
    if (head.substr(0, 5) != "<?xml") return {};
    const std::size_t end = head.find("?>");
    // Without a "?>" in the head, end is npos and the whole head is searched.
    const std::string_view decl = head.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    std::size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos) return {};
    // The value closes with the same quote character that opened it: encoding="GB2312" and
    // encoding='GB2312' both give "gb2312". The lower case is what Decode's comparisons expect.
    const std::size_t close = decl.find(decl[q], q + 1);
    if (close == std::string_view::npos) return {};
    return Lower(decl.substr(q + 1, close - q - 1));
}

struct Entity {
    const char* name;  // after the "&", with its ";"
    const char* text;
};
// ToCodePage takes the first name that matches. The dashes and the fraction slash map to plain
// ASCII, so they need no code page support.
const Entity kEntities[] = {
    {"quot;", "\""}, {"amp;", "&"}, {"frasl;", "/"}, {"lt;", "<"},
    {"gt;", ">"},    {"ndash;", "-"}, {"mdash;", "_"}, {"apos;", "'"},
};

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t c) {
    // Replaced before the length is chosen, so the branches below see only values that UTF-8 may
    // encode. As an example of the two-byte form, U+00E4 gives 0xC3 (0xC0 | 3) and 0xA4 (0x80 |
    // 0x24).
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The letters of U+00C0-U+017F without their marks (two letters for the joined ones, ß as ss);
// empty for the signs among them.
constexpr const char* kLettersWithoutMarks[0x180 - 0xC0] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I", "D", "N", "O", "O", "O",
    "O", "O", "", "O", "U", "U", "U", "U", "Y", "Th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e",
    "e", "e", "e", "i", "i", "i", "i", "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y",
    "th", "y", "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d", "D", "d", "E",
    "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g", "G", "g", "G", "g", "H", "h", "H", "h",
    "I", "i", "I", "i", "I", "i", "I", "i", "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L",
    "l", "L", "l", "L", "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o", "O",
    "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s", "S", "s", "T", "t", "T",
    "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z",
    "z", "Z", "z", "Z", "z", "s",
};

// Text into the code page: a letter the code page lacks becomes the same letter without its
// marks (ä a, ø o, ß ss: a name stays readable), any other character it lacks "?".
std::string CodePageKeepingLetters(const std::string& utf8) {
    std::string converted = fw::FromUtf8(utf8);
    // An equal number of question marks before and after means that no character was replaced by
    // "?", so the slower folding below is needed only after a loss.
    if (std::count(converted.begin(), converted.end(), '?') == std::count(utf8.begin(), utf8.end(), '?')) return converted;
    std::string folded;
    folded.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the sequence. A stray continuation byte counts as one
        // byte, so the loop always advances, and substr shortens a sequence cut off by the end of
        // the text.
        const std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::string_view one = std::string_view(utf8).substr(i, n);
        i += n;
        if (n == 2) {
            // Only two-byte sequences can reach the table's range. For ä, bytes C3 A4, this is (3
            // << 6) | 0x24 = 0xE4, which is entry 0x24 of the table, "a".
            const std::uint32_t code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(one.size() > 1 ? one[1] : 0) & 0x3Fu);
            // The letter is converted alone first, so one the code page has keeps its marks even
            // when another letter in the text is folded. The empty entries fall through and are
            // left to the final conversion.
            if (code >= 0xC0 && code < 0x180 && *kLettersWithoutMarks[code - 0xC0] && fw::FromUtf8(one) == "?") {
                folded += kLettersWithoutMarks[code - 0xC0];
                continue;
            }
        }
        folded += one;
    }
    return fw::FromUtf8(folded);
}

// Records that the decoded text from this position on comes from the given file offset. Calls must
// come in rising order of decoded position, because FileOffset searches marks_ as a sorted list.
void ImportText::Note(std::size_t decoded, std::uint64_t file, std::uint8_t unit) {
    if (!marks_.empty()) {
        // After the mark {0, 2, 2}, for example, decoded byte 5 at file offset 12 fits 2 + 5 x 2,
        // so a run of ASCII characters costs a single mark. Marks of unit 0 are never merged.
        const Mark& last = marks_.back();
        // A mark that continues the run before it at the same rate adds nothing.
        if (unit != 0 && last.unit == unit && last.file + (decoded - last.decoded) * unit == file) return;
        // Two marks at one decoded position would be ambiguous, so the later one wins. This
        // happens when a UTF-16 text begins with a non-ASCII character right after the initial
        // mark.
        if (last.decoded == decoded) {
            marks_.back() = Mark{decoded, file, unit};
            return;
        }
    }
    marks_.push_back(Mark{decoded, file, unit});
}

void ImportText::Decode(const std::uint8_t* bytes, std::size_t size) {
    text_.clear();
    marks_.clear();
    fileSize_ = size;
    // The byte order marks are tested before the bare "<" patterns, and the declaration is read
    // only once UTF-16 is ruled out, since DeclaredEncoding expects one byte per character.
    if (StartsWith(bytes, size, {0xFF, 0xFE})) {
        DecodeUtf16(bytes, size, 2, false);
    } else if (StartsWith(bytes, size, {0xFE, 0xFF})) {
        DecodeUtf16(bytes, size, 2, true);
    } else if (StartsWith(bytes, size, {'<', 0x00})) {
        DecodeUtf16(bytes, size, 0, false);
    } else if (StartsWith(bytes, size, {0x00, '<'})) {
        DecodeUtf16(bytes, size, 0, true);
    } else {
        const std::string encoding = DeclaredEncoding(bytes, size);
        if (encoding == "gb2312" || encoding == "gbk" || encoding == "gb18030" || encoding == "cp936" ||
            encoding == "windows-936" || encoding == "x-gbk") {
            source_ = Source::kCodePage;
            text_.assign(reinterpret_cast<const char*>(bytes), size);
            Note(0, 0, 1);
        } else if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1" ||
                   encoding == "windows-1252" || encoding == "cp1252") {
            DecodeLatin1(bytes, size);
        } else {
            source_ = Source::kUtf8;
            const std::size_t skip = StartsWith(bytes, size, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
            // The skipped mark is counted in the file offset of the Note below, so decoded byte 0
            // maps to file byte 3 when there is one.
            text_.assign(reinterpret_cast<const char*>(bytes) + skip, size - skip);
            Note(0, skip, 1);
        }
    }
    if (marks_.empty()) Note(0, 0, 1);
}

void ImportText::DecodeUtf16(const std::uint8_t* bytes, std::size_t size, std::size_t from, bool bigEndian) {
    source_ = bigEndian ? Source::kUtf16BE : Source::kUtf16LE;
    text_.reserve((size - from) / 2);
    const auto unitAt = [&](std::size_t at) {
        return bigEndian ? std::uint32_t(bytes[at] << 8 | bytes[at + 1]) : std::uint32_t(bytes[at + 1] << 8 | bytes[at]);
    };
    std::size_t at = from;
    Note(0, at, 2);
    while (at + 1 < size) {
        const std::size_t start = at;
        std::uint32_t c = unitAt(at);
        at += 2;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (at + 1 < size) {
                const std::uint32_t low = unitAt(at);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // A high and a low surrogate join into one code point: D83D DE00 gives 0x10000
                    // + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    at += 2;
                } else {
                    // The second unit is not consumed here, so the next round reads it as a
                    // character of its own.
                    c = 0xFFFD;
                }
            } else {
                c = 0xFFFD;
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            Note(text_.size(), start, 2);
            text_ += char(c);
        } else {
            // A character of several UTF-8 bytes gets a mark of unit 0, so each of its bytes maps
            // back to the start of the character in the file.
            Note(text_.size(), start, 0);
            AppendUtf8(text_, c);
        }
    }
    if (at < size) {
        // An odd last byte: half a character.
        Note(text_.size(), at, 0);
        AppendUtf8(text_, 0xFFFD);
    }
}

void ImportText::DecodeLatin1(const std::uint8_t* bytes, std::size_t size) {
    source_ = Source::kLatin1;
    text_.reserve(size);
    for (std::size_t at = 0; at < size; ++at) {
        const std::uint8_t c = bytes[at];
        if (c < 0x80) {
            Note(text_.size(), at, 1);
            text_ += char(c);
        } else {
            Note(text_.size(), at, 0);
            // The byte's value is used directly as the code point, and becomes two bytes of UTF-8.
            AppendUtf8(text_, c);
        }
    }
}

std::uint64_t ImportText::FileOffset(std::size_t at) const {
    if (at >= text_.size()) return fileSize_;
    // Finds the last mark at or before the position. For the bytes FF FE 61 00 E4 00 3C 00 the
    // marks are {0, 2, 2}, {1, 4, 0} and {3, 6, 2}: decoded byte 2, the second half of ä, gives 4,
    // and byte 3, the "<", gives 6.
    auto it = std::upper_bound(marks_.begin(), marks_.end(), at,
                               [](std::size_t value, const Mark& m) { return value < m.decoded; });
    if (it == marks_.begin()) return 0;
    const Mark& m = *(it - 1);
    return m.unit == 0 ? m.file : m.file + std::uint64_t(at - m.decoded) * m.unit;
}

std::string ImportText::ToCodePage(std::string_view raw) const {
    std::string decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw[i] != '&') {
            decoded += raw[i++];
            continue;
        }
        const std::string_view rest = raw.substr(i + 1);
        bool done = false;
        for (const Entity& e : kEntities) {
            const std::size_t n = std::strlen(e.name);
            if (rest.substr(0, n) == e.name) {
                decoded += e.text;
                // Moving past the whole entity means its result is not decoded again: "&amp;lt;"
                // ends as "&lt;" and not as "<".
                i += 1 + n;
                done = true;
                break;
            }
        }
        if (!done && !rest.empty() && rest[0] == '#') {
            // A numeric reference: decimal, or hexadecimal after "x".
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            std::size_t k = hex ? 2 : 1;
            std::uint32_t code = 0;
            bool digits = false;
            // The bound allows up to 11 decimal or 10 hexadecimal digits. A longer run finds no
            // ";" at k and stays in the text as written.
            for (; k < rest.size() && k < 12; ++k) {
                const char c = rest[k];
                int d = -1;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                if (d < 0) break;
                code = code * (hex ? 16 : 10) + std::uint32_t(d);
                digits = true;
            }
            if (digits && k < rest.size() && rest[k] == ';') {
                std::string utf8;
                AppendUtf8(utf8, code == 0 ? 0xFFFD : code);
                // With a code page source the bytes around the reference are already converted, so
                // this character must be converted by itself. Otherwise it joins the UTF-8 text
                // that is converted as a whole at the end.
                decoded += source_ == Source::kCodePage ? CodePageKeepingLetters(utf8) : utf8;
                // The "&", the k characters of rest before the semicolon, and the semicolon:
                // "&#65;" has k = 3 and advances by 5.
                i += 1 + k + 1;
                done = true;
            }
        }
        // An "&" that starts nothing known is copied literally, and the characters after it are
        // read as usual.
        if (!done) decoded += raw[i++];
    }
    // Converting again here would treat code page bytes as UTF-8.
    if (source_ == Source::kCodePage) return decoded;
    return CodePageKeepingLetters(decoded);
}

}  // namespace formats
