// The fonts of a written PDF named as the subsets they are. The PDF engine embeds of each font
// only the glyphs a document uses, and names the subset with a tag ("QLKAAA+Bravura") in its
// descriptor, but the font dictionaries keep the family's bare name, so that readers take the
// font for a whole one (pdffonts: "sub no"). The file's font dictionaries are given the tagged
// name, and its cross-reference table the moved offsets.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/File.h"
#include "framework/GdiImpl.h"

namespace fw {

namespace {

struct PdfObject {
    std::size_t start = 0, end = 0;  // "N 0 obj" ... up to its "stream" or "endobj"
};

// The number following key in the object's dictionary ("/FontDescriptor 271 0 R": 271), or -1.
long RefAfter(std::string_view dict, std::string_view key) {
    const std::size_t at = dict.find(key);
    if (at == std::string_view::npos) return -1;
    std::size_t i = at + key.size();
    while (i < dict.size() && (dict[i] == ' ' || dict[i] == '[' || dict[i] == '\n' || dict[i] == '\r')) ++i;
    long n = 0;
    bool any = false;
    for (; i < dict.size() && dict[i] >= '0' && dict[i] <= '9'; ++i) {
        n = n * 10 + (dict[i] - '0');
        any = true;
        if (n > 100000000) return -1;
    }
    return any ? n : -1;
}

// The name following key ("/FontName /QLKAAA+Bravura": "QLKAAA+Bravura"), empty without one.
std::string NameAfter(std::string_view dict, std::string_view key) {
    const std::size_t at = dict.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + key.size();
    const std::size_t to = dict.find_first_of(" \r\n\t/<>[]()", from);
    return std::string(dict.substr(from, (to == std::string_view::npos ? dict.size() : to) - from));
}

bool IsSubsetTag(const std::string& name) {
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool NameSubsetFonts(const std::string& utf8Path) {
    // Read in blocks (a character at a time, the file's megabytes took a good part of the end
    // of a print).
    std::string bytes;
    if (!ReadWholeFile(utf8Path, bytes)) return false;
    // The last cross-reference table: one section from object 0, as the engine writes it.
    const std::size_t sx = bytes.rfind("startxref");
    if (sx == std::string::npos) return false;
    const std::size_t xref = std::strtoul(bytes.c_str() + sx + 9, nullptr, 10);
    if (xref >= sx || bytes.compare(xref, 4, "xref") != 0) return false;
    std::size_t line = bytes.find('\n', xref);
    if (line == std::string::npos) return false;
    char* next = nullptr;
    const unsigned long first = std::strtoul(bytes.c_str() + line + 1, &next, 10);
    const unsigned long count = std::strtoul(next, &next, 10);
    if (first != 0 || count == 0 || count > 10000000) return false;
    const std::size_t entries = bytes.find('\n', line + 1) + 1;
    if (entries == 0 || entries + count * 20 > bytes.size()) return false;

    // Each object's dictionary, by its number.
    std::vector<std::size_t> offsets(count, 0);
    std::map<long, PdfObject> objects;
    for (unsigned long n = 0; n < count; ++n) {
        const char* e = bytes.c_str() + entries + n * 20;
        if (e[17] != 'n') continue;
        const std::size_t at = std::strtoul(e, nullptr, 10);
        if (at >= xref) return false;
        offsets[n] = at;
        PdfObject o;
        o.start = at;
        const std::size_t endobj = bytes.find("endobj", at);
        const std::size_t stream = bytes.find("stream", at);
        o.end = std::min(endobj, stream);
        if (o.end == std::string::npos || o.end > xref) return false;
        objects[long(n)] = o;
    }
    const auto dict = [&](long n) -> std::string_view {
        auto it = objects.find(n);
        if (it == objects.end()) return {};
        return std::string_view(bytes).substr(it->second.start, it->second.end - it->second.start);
    };

    // The tagged name of each descendant font (by its descriptor) and of each composite font
    // (by its descendant); where the bare name is, the tag goes in front.
    std::map<long, std::string> tagged;
    for (const auto& [n, o] : objects) {
        const std::string_view d = dict(n);
        if (d.find("/CIDFontType2") == std::string_view::npos && d.find("/CIDFontType0") == std::string_view::npos)
            continue;
        const std::string name = NameAfter(dict(RefAfter(d, "/FontDescriptor")), "/FontName /");
        if (IsSubsetTag(name)) tagged[n] = name;
    }
    std::map<long, std::string> named = tagged;
    for (const auto& [n, o] : objects) {
        const std::string_view d = dict(n);
        if (d.find("/Subtype /Type0") == std::string_view::npos) continue;
        auto it = tagged.find(RefAfter(d, "/DescendantFonts"));
        if (it != tagged.end()) named[n] = it->second;
    }
    std::vector<std::pair<std::size_t, std::string>> inserts;  // at, text
    for (const auto& [n, name] : named) {
        const std::string_view d = dict(n);
        const std::string bare = NameAfter(d, "/BaseFont /");
        if (bare.empty() || bare != name.substr(7)) continue;
        inserts.emplace_back(objects[n].start + d.find("/BaseFont /") + 11, name.substr(0, 7));
    }
    if (inserts.empty()) return true;
    std::sort(inserts.begin(), inserts.end());

    const auto moved = [&](std::size_t at) {
        std::size_t shift = 0;
        for (const auto& [where, text] : inserts)
            if (where < at) shift += text.size();
        return at + shift;
    };
    std::string out;
    out.reserve(bytes.size() + inserts.size() * 8);
    std::size_t from = 0;
    for (const auto& [where, text] : inserts) {
        out.append(bytes, from, where - from);
        out += text;
        from = where;
    }
    out.append(bytes, from, sx - from);
    // The table's entries in place, each of its fixed 20 bytes, then the table's new offset.
    const std::size_t table = moved(entries);
    for (unsigned long n = 0; n < count; ++n) {
        if (!offsets[n]) continue;
        char digits[11];
        std::snprintf(digits, sizeof digits, "%010zu", moved(offsets[n]));
        out.replace(table + n * 20, 10, digits, 10);
    }
    out += "startxref\n" + std::to_string(moved(xref)) + "\n%%EOF\n";
    return WriteFileAtomic(utf8Path, out);
}

}  // namespace fw
