// Reading and writing .INS instrument definition files and INSTRMAP.INI.
#include "InstrMgr/InsFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "framework/File.h"

namespace instr {

namespace {

// The file's text as the line reader sees it: each CR LF pair read as one LF.
std::string TextMode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(bytes[i]);
    }
    return out;
}

// Whole lines, however long (a long name is read as written, never cut into a second line),
// each with its LF when it has one, cut at a zero byte.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}
    bool Next() {
        if (pos_ >= text_.size()) return false;
        std::size_t n = text_.size() - pos_;
        const std::size_t lf = text_.find('\n', pos_);
        if (lf != std::string_view::npos) n = lf + 1 - pos_;
        line_ = text_.substr(pos_, n);
        pos_ += n;
        if (const std::size_t zero = line_.find('\0'); zero != std::string_view::npos) line_ = line_.substr(0, zero);
        return true;
    }
    void Rewind() { pos_ = 0; }
    std::string_view Line() const { return line_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string_view line_;
};

std::string_view CutLineEnd(std::string_view s) {
    const std::size_t end = s.find_first_of("\r\n");
    return end == std::string_view::npos ? s : s.substr(0, end);
}

bool IsHeading(std::string_view line) { return !line.empty() && line[0] == '.'; }

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameTitle(s.substr(0, prefix.size()), prefix);
}

// atoi's reading: blanks, a sign, the leading digits; held within the 32-bit range.
long long LeadingValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlankChar(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = std::min<long long>(v * 10 + (s[i] - '0'), 0x7FFFFFFFLL);
    }
    return negative ? -v : v;
}

// "[" title "]": the text between "[" and the first "]".
std::optional<std::string_view> TitleOf(std::string_view line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    const std::size_t close = line.find(']', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

struct SectionInfo {
    const char* name;
    ListKind kind;
    int declaredSize;
};

constexpr SectionInfo kListSections[] = {
    {"Patch Names", ListKind::Patch, 128},      {"Note Names", ListKind::Note, 128},
    {"Controller Names", ListKind::Controller, 128}, {"RPN Names", ListKind::Rpn, 16384},
    {"NRPN Names", ListKind::Nrpn, 16384},
};
constexpr const char* kInstrumentSection = "Instrument Definitions";

struct TitleFilter {
    const std::vector<std::string>* names = nullptr;
    bool caseInsensitive = false;
    bool Passes(std::string_view title) const {
        if (!names) return true;
        return std::any_of(names->begin(), names->end(), [&](const std::string& n) {
            return caseInsensitive ? SameTitle(n, title) : n == title;
        });
    }
};

// Reads lines up to the next heading (left in the reader) or the end of the text.
void ReadNameListSection(InstrumentDatabase& db, const SectionInfo& section, LineReader& in, bool& atHeading,
                         const TitleFilter& filter, InsReport* report) {
    CNameList* current = nullptr;
    std::vector<std::pair<CNameList*, std::string>> pending;
    atHeading = false;
    while (in.Next()) {
        const std::string_view line = in.Line();
        if (IsHeading(line)) {
            atHeading = true;
            break;
        }
        if (auto title = TitleOf(line)) {
            const std::string clean = SanitizeName(*title);
            if (!filter.Passes(clean)) {
                current = nullptr;
                continue;
            }
            if (CNameList* found = db.FindNameList(section.kind, clean)) {
                // A title again: the list starts over, its earlier base noted or not.
                found->RemoveAllNames();
                found->SetBasedOn(nullptr);
                std::erase_if(pending, [found](const auto& p) { return p.first == found; });
                current = found;
            } else {
                current = db.NewList(section.kind, section.declaredSize, clean);
            }
            continue;
        }
        if (line.empty() || line[0] == ';' || line[0] == '\n' || !current) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view value = CutLineEnd(line.substr(eq + 1));
        if (std::isdigit(static_cast<unsigned char>(line[0]))) {
            current->SetName(static_cast<int>(LeadingValue(line)), value);
        } else if (StartsWithNoCase(line, "BasedOn") && !current->IsReadOnly()) {
            const bool noted = std::any_of(pending.begin(), pending.end(),
                                           [current](const auto& p) { return p.first == current; });
            if (!noted) pending.emplace_back(current, std::string(value));
        }
    }
    for (auto& [list, baseTitle] : pending) {
        const CNameList* base = db.FindNameList(section.kind, baseTitle);
        const char* fault = !base ? "Error in .INS file: Name list '%s' based on undefined list '%s'. Ignoring BasedOn statement.\n"
                          : base == list ? "Error in .INS file: Name list '%s' based on itself. Ignoring BasedOn statement.\n"
                          : base->IsReadOnly()
                              ? "Error in .INS file: Name list '%s' based on read-only list '%s'. Ignoring BasedOn statement.\n"
                              : nullptr;
        if (fault) {
            list->SetBasedOn(nullptr);
            if (report) {
                char text[700];
                std::snprintf(text, sizeof text, fault, list->Title().c_str(), baseTitle.c_str());
                report->trace.emplace_back(text);
            }
            continue;
        }
        list->SetBasedOn(base);
    }
}

// One line of an instrument definition, taken apart.
enum class Keyword { None, Patch, Key, Drum, BankSelMethod, NotesAsControllers, Control, Rpn, Nrpn };

struct InstrumentLine {
    Keyword keyword = Keyword::None;
    int numbers[2] = {0, 0};
    std::string_view value;
};

InstrumentLine ParseInstrumentLine(std::string_view line) {
    InstrumentLine out;
    std::size_t i = 0;
    while (i < line.size() && (IsBlankChar(line[i]) || line[i] == '\r')) ++i;
    line = CutLineEnd(line.substr(i));
    const std::size_t cut = line.find_first_of("[=");
    if (cut == std::string_view::npos) return out;
    const std::string_view word = line.substr(0, cut);
    struct Bracketed {
        const char* word;
        Keyword keyword;
        int count;
    };
    static constexpr Bracketed kBracketed[] = {
        {"Patch", Keyword::Patch, 1}, {"Key", Keyword::Key, 2}, {"Drum", Keyword::Drum, 2}};
    static constexpr std::pair<const char*, Keyword> kPlain[] = {
        {"BankSelMethod", Keyword::BankSelMethod}, {"UsesNotesAsControllers", Keyword::NotesAsControllers},
        {"Control", Keyword::Control},             {"RPN", Keyword::Rpn},
        {"NRPN", Keyword::Nrpn}};
    if (line[cut] == '[') {
        for (const auto& b : kBracketed) {
            if (!SameTitle(word, b.word)) continue;
            std::size_t pos = cut + 1;
            for (int n = 0; n < b.count; ++n) {
                const std::size_t end = line.find_first_of(",=]", pos);
                if (end == std::string_view::npos) return out;
                const std::string_view number = line.substr(pos, end - pos);
                const int value = !number.empty() && number[0] == '*' ? -1 : static_cast<int>(LeadingValue(number));
                out.numbers[n] = value & 0xFFFF;
                pos = end + 1;
            }
            if (pos >= line.size() || line[pos] != '=') return out;
            out.keyword = b.keyword;
            out.value = line.substr(pos + 1);
            return out;
        }
        return out;
    }
    for (const auto& [text, keyword] : kPlain) {
        if (SameTitle(word, text)) {
            out.keyword = keyword;
            out.value = line.substr(cut + 1);
        }
    }
    return out;
}

void ApplyInstrumentLine(InstrumentDatabase& db, CInstrument& instrument, const InstrumentLine& l) {
    switch (l.keyword) {
    case Keyword::None: return;
    case Keyword::Patch:
        if (const CNameList* list = db.FindNameList(ListKind::Patch, l.value)) instrument.SetPatchList(l.numbers[0], list);
        return;
    case Keyword::Key:
        if (const CNameList* list = db.FindNameList(ListKind::Note, l.value))
            instrument.SetNoteList(l.numbers[0], l.numbers[1], list);
        return;
    case Keyword::Drum: {
        const char c = l.value.empty() ? '\0' : l.value[0];
        instrument.SetDrum(l.numbers[0], l.numbers[1], c == '1' || c == 'T' || c == 't' || c == 'Y' || c == 'y');
        return;
    }
    case Keyword::BankSelMethod: {
        const long long method = LeadingValue(l.value);
        if (method >= 0 && method <= 3) instrument.SetBankSelMethod(static_cast<int>(method));
        return;
    }
    case Keyword::NotesAsControllers: instrument.SetUsesNotesAsControllers(LeadingValue(l.value) != 0); return;
    case Keyword::Control:
        if (const CNameList* list = db.FindNameList(ListKind::Controller, l.value)) instrument.SetControlList(list);
        return;
    case Keyword::Rpn:
        if (const CNameList* list = db.FindNameList(ListKind::Rpn, l.value)) instrument.SetRpnList(list);
        return;
    case Keyword::Nrpn:
        if (const CNameList* list = db.FindNameList(ListKind::Nrpn, l.value)) instrument.SetNrpnList(list);
        return;
    }
}

bool SkippedInstrumentLine(std::string_view line) {
    return line.empty() || line[0] == ';' || line[0] == '\r' || line[0] == '\n';
}

void ReadInstrumentSection(InstrumentDatabase& db, LineReader& in, bool& atHeading, const TitleFilter& filter) {
    CInstrument* current = nullptr;
    atHeading = false;
    while (in.Next()) {
        const std::string_view line = in.Line();
        if (IsHeading(line)) {
            atHeading = true;
            return;
        }
        if (auto title = TitleOf(line)) {
            const std::string name = SanitizeName(*title);
            current = nullptr;
            if (!filter.Passes(name)) continue;
            if (CInstrument* found = db.FindInstrument(name)) {
                if (found == db.DefaultInstrument()) continue;
                db.RemoveInstrument(found);
            }
            current = db.AddInstrument(name);
            continue;
        }
        if (SkippedInstrumentLine(line) || !current) continue;
        ApplyInstrumentLine(db, *current, ParseInstrumentLine(line));
    }
}

const SectionInfo* ListSection(std::string_view name) {
    for (const auto& s : kListSections) {
        if (SameTitle(name, s.name)) return &s;
    }
    return nullptr;
}

// The whole text: sections dispatched by heading; the default lists taken when asked.
void ReadSections(InstrumentDatabase& db, LineReader& in, const TitleFilter* listFilters,
                  const TitleFilter& instrumentFilter, bool takeDefaults, InsReport* report) {
    bool atHeading = false;
    for (;;) {
        if (!atHeading) {
            bool more = false;
            while ((more = in.Next()) && !IsHeading(in.Line())) {}
            if (!more) return;
        }
        atHeading = false;
        const std::string_view name = CutLineEnd(in.Line().substr(1));
        if (const SectionInfo* section = ListSection(name)) {
            const int k = static_cast<int>(section->kind);
            ReadNameListSection(db, *section, in, atHeading, listFilters ? listFilters[k] : TitleFilter{}, report);
            if (!takeDefaults) continue;
            if (section->kind == ListKind::Patch) {
                if (const CNameList* gm = db.FindNameList(ListKind::Patch, "General MIDI"))
                    db.SetDefaultList(ListKind::Patch, gm);
            } else if (section->kind == ListKind::Controller || section->kind == ListKind::Rpn) {
                if (const CNameList* standard = db.FindNameList(section->kind, "Standard"))
                    db.SetDefaultList(section->kind, standard);
            }
        } else if (SameTitle(name, kInstrumentSection)) {
            ReadInstrumentSection(db, in, atHeading, instrumentFilter);
        }
        // Any other heading: its lines are skipped up to the next heading.
    }
}

bool ReadTextFile(const std::string& path, std::string& text, InsReport* report) {
    std::string bytes;
    if (!fw::ReadWholeFile(path, bytes)) {
        if (report) report->error = "cannot read " + path;
        return false;
    }
    if (bytes.size() > kMaxDefinitionFileBytes) {
        if (report) report->error = path + " is larger than " + std::to_string(kMaxDefinitionFileBytes >> 20) + " MB";
        return false;
    }
    text = TextMode(bytes);
    return true;
}

bool WriteTextFile(const std::string& path, std::string_view text, InsReport* report) {
    int osError = 0;
    if (fw::WriteFileAtomic(path, WithCrLf(text), &osError)) return true;
    if (report) report->error = "cannot write " + path + ": " + std::strerror(osError ? osError : EIO);
    return false;
}

void WriteSectionHeading(std::string& out, std::string_view name) {
    out += "\n; ";
    out.append(70, '-');
    out += "\n\n.";
    out += name;
    out += "\n\n";
}

void WriteNameList(std::string& out, const CNameList& list) {
    if (list.IsReadOnly()) return;
    out += "\n[" + list.Title() + "]\n";
    if (const CNameList* base = list.GetBasedOn()) out += "BasedOn=" + base->Title() + "\n";
    // Every own name, those past the declared size too, so a file read and written loses nothing.
    const auto* real = dynamic_cast<const CRealNameList*>(&list);
    if (!real) return;
    for (const auto& [n, name] : real->OwnNames()) {
        out += std::to_string(n);
        out += '=';
        out += name;
        out += '\n';
    }
}

std::string BracketNumber(int value) {
    const int v = static_cast<std::int16_t>(value & 0xFFFF);
    return v == -1 ? std::string("*") : std::to_string(v);
}

void WriteInstrument(std::string& out, const InstrumentDatabase& db, const CInstrument& instrument) {
    if (&instrument == db.DefaultInstrument()) return;
    out += "\n[" + instrument.Name() + "]\n";
    if (instrument.BankSelMethod() != 0) out += "BankSelMethod=" + std::to_string(instrument.BankSelMethod()) + "\n";
    if (instrument.UsesNotesAsControllers()) out += "UsesNotesAsControllers=1\n";
    if (instrument.ControlList() != db.DefaultList(ListKind::Controller))
        out += "Control=" + instrument.ControlList()->Title() + "\n";
    if (instrument.RpnList() != db.DefaultList(ListKind::Rpn)) out += "RPN=" + instrument.RpnList()->Title() + "\n";
    if (instrument.NrpnList() != db.DefaultList(ListKind::Nrpn)) out += "NRPN=" + instrument.NrpnList()->Title() + "\n";
    for (const auto& [key, list] : instrument.PatchTable()) out += "Patch[" + BracketNumber(KeyBank(key)) + "]=" + list->Title() + "\n";
    for (const auto& [key, list] : instrument.KeyTable())
        out += "Key[" + BracketNumber(KeyBank(key)) + "," + BracketNumber(KeyPatch(key)) + "]=" + list->Title() + "\n";
    for (const auto& [key, drum] : instrument.DrumTable()) {
        if (drum) out += "Drum[" + BracketNumber(KeyBank(key)) + "," + BracketNumber(KeyPatch(key)) + "]=1\n";
    }
}

}  // namespace

std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void ReadInsText(InstrumentDatabase& db, std::string_view text, InsReport* report) {
    const std::string lines = TextMode(text);
    LineReader in(lines);
    ReadSections(db, in, nullptr, TitleFilter{}, true, report);
}

bool ReadInsFile(InstrumentDatabase& db, const std::string& path, InsReport* report) {
    std::string text;
    if (!ReadTextFile(path, text, report)) return false;
    LineReader in(text);
    ReadSections(db, in, nullptr, TitleFilter{}, true, report);
    return true;
}

std::string InsText(const InstrumentDatabase& db) {
    std::string out;
    for (const auto& section : kListSections) {
        WriteSectionHeading(out, section.name);
        for (const CNameList* list : db.Lists(section.kind)) WriteNameList(out, *list);
    }
    WriteSectionHeading(out, kInstrumentSection);
    for (const auto& instrument : db.Instruments()) WriteInstrument(out, db, *instrument);
    return out;
}

bool WriteInsFile(const InstrumentDatabase& db, const std::string& path, InsReport* report) {
    return WriteTextFile(path, InsText(db), report);
}

bool ExportInstrumentText(const InstrumentDatabase& db, std::string_view name, std::string& out) {
    const CInstrument* instrument = nullptr;
    for (const auto& i : db.Instruments()) {
        if (i->Name() == name) instrument = i.get();
    }
    if (!instrument) return false;
    out.clear();
    auto distinct = [](const auto& table, const CNameList* leaveOut) {
        std::vector<const CNameList*> lists;
        for (const auto& entry : table) {
            if (entry.second != leaveOut && std::find(lists.begin(), lists.end(), entry.second) == lists.end())
                lists.push_back(entry.second);
        }
        return lists;
    };
    WriteSectionHeading(out, "Patch Names");
    for (const CNameList* list : distinct(instrument->PatchTable(), db.DefaultList(ListKind::Patch))) WriteNameList(out, *list);
    WriteSectionHeading(out, "Note Names");
    for (const CNameList* list : distinct(instrument->KeyTable(), db.DefaultList(ListKind::Note))) WriteNameList(out, *list);
    const std::pair<const char*, std::pair<const CNameList*, ListKind>> single[] = {
        {"Controller Names", {instrument->ControlList(), ListKind::Controller}},
        {"RPN Names", {instrument->RpnList(), ListKind::Rpn}},
        {"NRPN Names", {instrument->NrpnList(), ListKind::Nrpn}}};
    for (const auto& [heading, which] : single) {
        if (which.first == db.DefaultList(which.second)) continue;
        WriteSectionHeading(out, heading);
        WriteNameList(out, *which.first);
    }
    WriteSectionHeading(out, kInstrumentSection);
    WriteInstrument(out, db, *instrument);
    return true;
}

bool ExportInstrument(const InstrumentDatabase& db, const std::string& path, std::string_view name, InsReport* report) {
    std::string text;
    if (!ExportInstrumentText(db, name, text)) {
        if (report) report->error = "no instrument named " + std::string(name);
        return false;
    }
    return WriteTextFile(path, text, report);
}

void ScanInstrumentNamesText(std::string_view bytes, std::vector<std::string>& names) {
    const std::string text = TextMode(bytes);
    LineReader in(text);
    while (in.Next()) {
        if (IsHeading(in.Line()) && SameTitle(CutLineEnd(in.Line().substr(1)), kInstrumentSection)) break;
    }
    while (in.Next()) {
        if (auto title = TitleOf(in.Line())) names.push_back(SanitizeName(*title));
    }
}

bool ScanInstrumentNames(const std::string& path, std::vector<std::string>& names, InsReport* report) {
    std::string text;
    if (!ReadTextFile(path, text, report)) return false;
    ScanInstrumentNamesText(text, names);
    return true;
}

void ImportInstrumentsText(InstrumentDatabase& db, std::string_view bytes, const std::vector<std::string>& chosen,
                           InsReport* report) {
    const std::string text = TextMode(bytes);
    std::vector<std::string> titles[kListKinds];
    titles[static_cast<int>(ListKind::Patch)].push_back("General MIDI");
    titles[static_cast<int>(ListKind::Controller)].push_back("Standard");
    auto note = [&titles](ListKind kind, std::string_view title) {
        auto& set = titles[static_cast<int>(kind)];
        if (std::find(set.begin(), set.end(), title) == set.end()) set.emplace_back(title);
    };
    LineReader in(text);
    bool inSection = false, counted = false;
    while (in.Next()) {
        const std::string_view line = in.Line();
        if (IsHeading(line)) {
            inSection = SameTitle(CutLineEnd(line.substr(1)), kInstrumentSection);
            counted = false;
            continue;
        }
        if (!inSection) continue;
        if (auto title = TitleOf(line)) {
            const std::string name = SanitizeName(*title);
            counted = std::find(chosen.begin(), chosen.end(), name) != chosen.end();
            continue;
        }
        if (!counted || SkippedInstrumentLine(line)) continue;
        const InstrumentLine l = ParseInstrumentLine(line);
        switch (l.keyword) {
        case Keyword::Patch: note(ListKind::Patch, l.value); break;
        case Keyword::Key: note(ListKind::Note, l.value); break;
        case Keyword::Control: note(ListKind::Controller, l.value); break;
        case Keyword::Rpn: note(ListKind::Rpn, l.value); break;
        case Keyword::Nrpn: note(ListKind::Nrpn, l.value); break;
        default: break;
        }
    }
    TitleFilter filters[kListKinds];
    for (int k = 0; k < kListKinds; ++k) filters[k] = TitleFilter{&titles[k], true};
    in.Rewind();
    ReadSections(db, in, filters, TitleFilter{&chosen, false}, false, report);
}

bool ImportInstruments(InstrumentDatabase& db, const std::string& path, const std::vector<std::string>& chosen,
                       InsReport* report) {
    std::string text;
    if (!ReadTextFile(path, text, report)) return false;
    ImportInstrumentsText(db, text, chosen, report);
    return true;
}

void ReadInstrMapText(InstrumentDatabase& db, std::string_view bytes) {
    const std::string text = TextMode(bytes);
    LineReader in(text);
    while (in.Next()) {
        const std::string_view line = CutLineEnd(in.Line());
        if (line.empty() || line[0] == ';') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const int key = static_cast<int>(LeadingValue(line.substr(0, eq)));
        if (CInstrument* instrument = db.FindInstrument(line.substr(eq + 1))) db.AssignInstrument(key >> 8, key & 0xFF, instrument);
    }
}

bool ReadInstrMap(InstrumentDatabase& db, const std::string& path, InsReport* report) {
    std::string text;
    if (!ReadTextFile(path, text, report)) return false;
    ReadInstrMapText(db, text);
    return true;
}

std::string InstrMapText(const InstrumentDatabase& db) {
    std::string out = "; Zelmarin Instrument Assignments.\n; We recommend that you do not edit this file by hand.\n";
    for (const auto& [key, instrument] : db.Assignments()) out += std::to_string(key) + "=" + instrument->Name() + "\n";
    return out;
}

bool WriteInstrMap(const InstrumentDatabase& db, const std::string& path, InsReport* report) {
    return WriteTextFile(path, InstrMapText(db), report);
}

}  // namespace instr
