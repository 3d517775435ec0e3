/*
 * Turns chorddef text lines into chord suffix records and stores them in the library that
 * g_platform.chordLib points to. The file reader splits each line into words and hands those after
 * chorddef to the single-definition function, which assembles a record in a local buffer and then
 * replaces or adds the entry for its key. Bad input raises ToolError, and whatever reached the
 * library before the throw stays there.
 */
#include "ChordDefinitions.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "ToolScore.h"
#include "model/ChordRecords.h"
#include "platform/DrawGlobals.h"
#include "model/ChordLib.h"
#include "platform/PlatformGlobals.h"

namespace tools {

// The static pointer owns a library made here, while g_platform holds only the raw pointer. A
// library already set there is used as it is and not owned here.
CChordLib& ProgramChordLib() {
    static std::unique_ptr<CChordLib> own;
    if (!g_platform.chordLib) {
        own = std::make_unique<CChordLib>();
        g_platform.chordLib = own.get();
    }
    return *g_platform.chordLib;
}

namespace {

// Sizes the record buffer, and with 3 added for the key, styles= and notes= words it caps the word
// count at 27.
constexpr int kMaxElements = 24;

}  // namespace

int AddChordDefinition(const std::vector<std::string>& words) {
    if (words.empty() || words.size() > kMaxElements + 3) throw ToolError("chorddef KEY [styles=A,B,C,D] [notes=I,J,...] CODE[:DX:DY[:SIZE]]...");
    char* end = nullptr;
    const long key = std::strtol(words[0].c_str(), &end, 10);
    // A leftover character after the digits, as in 12x, leaves end short of the terminator and is
    // refused.
    if (*end || key < 0 || key > 65535) throw ToolError("chorddef: the key is 0-65535, got " + words[0]);
    // Zeroed, with room for the head and 24 elements, but the size field starts at the head alone
    // because no element is in it yet.
    alignas(8) std::uint8_t record[CSuffix::kHeadSize + kMaxElements * SuffixElement::kSize] = {};
    rec::Put<std::int16_t>(record, rec::kSize, std::int16_t(CSuffix::kHeadSize));
    rec::Put<std::uint8_t>(record, 6, std::uint8_t(CSuffix::kType));
    auto* d = CSuffix::Of(reinterpret_cast<CScoreItem*>(record));
    d->SetKey(int(key));
    CChordLib& lib = ProgramChordLib();
    for (std::size_t i = 1; i < words.size(); ++i) {
        int a = 0, b = 0, c = 0, e = 0;
        if (words[i].rfind("styles=", 0) == 0) {
            if (std::sscanf(words[i].c_str() + 7, "%d,%d,%d,%d", &a, &b, &c, &e) != 4) throw ToolError("styles=MAJ,MIN,DIM,AUG");
            const int styles[CChordLib::kStyleKinds] = {a, b, c, e};
            // Styles belong to the library, not to this record, and take effect at once, even if a
            // later word throws.
            for (int k = 0; k < CChordLib::kStyleKinds; ++k) lib.SetStyleChoice(k, styles[k]);
            continue;
        }
        if (words[i].rfind("notes=", 0) == 0) {
            int intervals[CSuffix::kMaxNotes] = {}, n = 0;
            std::istringstream list(words[i].substr(6));
            for (std::string part; std::getline(list, part, ',');) {
                if (n == CSuffix::kMaxNotes || part.empty() || part.find_first_not_of("-0123456789") != std::string::npos)
                    throw ToolError("notes=I,J,... (at most 12 semitone intervals)");
                intervals[n++] = std::atoi(part.c_str());
            }
            d->SetIntervals(n, intervals);
            continue;
        }
        int code = 0, dx = 0, dy = 0, size = 12;
        // Fields left out keep their defaults: 65:10 gives code 65, dx 10, dy 0 and size 12.
        if (std::sscanf(words[i].c_str(), "%d:%d:%d:%d", &code, &dx, &dy, &size) < 1 || code < 0 || code > 255)
            throw ToolError("chorddef: an element is CODE[:DX:DY[:SIZE]], got " + words[i]);
        SuffixElement el{};
        el.SetDx(dx);
        el.SetDy(dy);
        // A glyph element in the music face, a text element in the default text face.
        FontRef f = g_draw.standardFontRefs[CSuffix::IsGlyphText(CSuffix::ElementText(code)) ? 4 : 0];
        f.size = std::uint16_t(size);
        el.SetFont(f);
        el.SetCode(code);
        if (!d->AppendElement(el)) throw ToolError("chorddef: too many elements");
    }
    // A code the library holds already takes the new definition in its place.
    const int at = lib.FindIndex(std::uint16_t(key));
    if (at >= 0) lib.ReplaceItem(at, d);
    else if (!lib.AddEntry(*d)) throw ToolError("chorddef: out of memory");
    return d->GetElementCount();
}

int AddChordDefinitionsFrom(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ToolError("cannot read " + path);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        // Blank lines and lines with another first word are skipped and not counted.
        if (!(words >> first) || first != "chorddef") continue;
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        AddChordDefinition(rest);
        ++n;
    }
    return n;
}

}  // namespace tools
