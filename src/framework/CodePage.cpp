/*
 * Converts text between the code page and UTF-8 through iconv, and measures or cuts code-page text
 * without splitting a double-byte character. Both conversions return pure ASCII unchanged; other
 * text is split at the no-break spaces, which are mapped by hand, and the pieces between go
 * through a Converter. Each thread has its own converter for each direction, opened at its first
 * non-ASCII conversion and reused from then on.
 */
#include "framework/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace fw {
namespace {

class Converter {
public:
    // iconv_open answers (iconv_t)-1 on failure; run then hands its input back unconverted, and
    // the destructor closes nothing.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in; on a byte it cannot take, appends `replacement` and skips `skip` bytes
    // (or one whole UTF-8 character when skipUtf8 is set).
    std::string run(std::string_view in, std::string_view replacement, bool skipUtf8) {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(in);
        // The descriptor is reused between calls, so any state left by an earlier text is cleared
        // first.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[512];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, std::size_t(dst - buf));
            if (r == static_cast<std::size_t>(-1)) {
                // The buffer is full but nothing is lost: its content is already in out and iconv
                // has moved src and left on, so the next round continues there.
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
                out.append(replacement);
                // iconv leaves src at the start of the refused sequence. Skipping the whole
                // character gives one replacement for it: an emoji of four UTF-8 bytes (first byte
                // 0xF0) becomes one "?", not four.
                std::size_t skip = 1;
                if (skipUtf8) {
                    unsigned char c = static_cast<unsigned char>(*src);
                    skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                } else if (IsLeadByte(static_cast<unsigned char>(*src)) && left >= 2) {
                    skip = 2;
                }
                // A character cut off at the end of the text may have fewer bytes than its first
                // byte announces.
                if (skip > left) skip = left;
                src += skip;
                left -= skip;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        // A call without input makes iconv write out whatever it still holds back.
        char* dst = buf;
        std::size_t room = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf, std::size_t(dst - buf));
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::size_t CharBytes(const char* text) {
    if (!text || !*text) return 0;
    if (IsLeadByte(static_cast<unsigned char>(text[0])) && text[1] != 0) return 2;
    return 1;
}

// With maxBytes 2, one ASCII letter followed by a double-byte character gives 1, since the pair
// would end at byte 3.
std::size_t FitBytes(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = (IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

// One byte is kept for the terminator, which the result does not count. With size 0 nothing is
// written, not even the terminator.
std::size_t CopyText(char* dest, std::size_t size, std::string_view src) {
    if (!dest || size == 0) return 0;
    std::size_t n = FitBytes(src, size - 1);
    if (n) std::memcpy(dest, src.data(), n);  // an empty view may hold no address
    dest[n] = 0;
    return n;
}

std::string ToUtf8(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(text);
    // A descriptor carries conversion state, so threads must not share one.
    thread_local Converter conv("UTF-8", "CP936");
    // 0xFF, never a lead or trail byte of the code page, is the no-break space.
    std::string out;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(kNoBreakSpace[0], from);
        out += conv.run(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from),
                        "\xEF\xBF\xBD", false);
        if (at == std::string_view::npos) return out;
        out += "\xC2\xA0";
        from = at + 1;
    }
}

std::string FromUtf8(std::string_view text) {
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(text);
    thread_local Converter conv("CP936", "UTF-8");
    std::string out;
    for (std::size_t from = 0;;) {
        // 0xC2 is never a continuation byte in UTF-8, so in valid text a match cannot begin inside
        // another character.
        const std::size_t at = text.find("\xC2\xA0", from);
        out += conv.run(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from), "?", true);
        if (at == std::string_view::npos) return out;
        out += kNoBreakSpace;
        from = at + 2;
    }
}

// The sample texts must lie outside ASCII, or both functions would return before reaching their
// converters. The results are dropped.
void ReadyCodePages() {
    ToUtf8(kEnDash);
    FromUtf8("\xE2\x80\x93");
}

}  // namespace fw
