// Name lists: own names, bases, the generated lists and title sanitising.
#include "InstrMgr/NameList.h"

#include <cctype>
#include <cstdlib>

namespace instr {

namespace {

// Gives numbers their names and finds the number for a name. A name comes from the list itself,
// then from its chain of bases, and finally from the number written out. Real lists store their
// names, while generated lists compute them and read a number back from text. Titles and names are
// compared without letter case through CompareTitles, on which the database's dictionary order
// also rests.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The cast matters: tolower is undefined for a negative char other than EOF.
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// The leading decimal digits' value as the C library's atoi reads it: blanks and a sign first.
long LeadingNumber(std::string_view text, std::size_t* end = nullptr) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Digits beyond the ninth are skipped but still consumed, so the value cannot overflow a
        // 32-bit long: "99999999999" gives 999999999, which the callers' range checks refuse.
        if (value < 100000000) value = value * 10 + (text[i] - '0');
        ++i;
    }
    if (end) *end = i;
    return negative ? -value : value;
}

}  // namespace

// Only blanks at the ends are removed; inner ones stay. For example, ' a=b;"c" ' becomes
// "a-b,'c'".
std::string SanitizeName(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::string out(text.substr(b, e - b));
    for (char& c : out) {
        if (c == '=') c = '-';
        else if (c == ';') c = ',';
        else if (c == '"') c = '\'';
    }
    return out;
}

int CompareTitles(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = Lower(a[i]) - Lower(b[i]);
        if (d) return d;
    }
    // With equal beginnings the shorter title sorts first, so "Pan" comes before "Pan 2".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameTitle(std::string_view a, std::string_view b) { return CompareTitles(a, b) == 0; }

bool CNameList::FindName(std::string_view text, int& n) const {
    // Compares the names as GetName shows them, so names from a base match, and so does the plain
    // number of an unnamed entry. n is left alone when nothing matches.
    for (int i = 0; i < GetSize(); ++i) {
        if (SameTitle(GetName(i), text)) {
            n = i;
            return true;
        }
    }
    return false;
}

bool CNameList::NextOwnName(int&, int&, std::string&) const { return false; }

std::string CNameList::GetName(int n) const {
    if (n == -1) return "---";
    std::string own = GetOwnName(n);
    if (!own.empty()) return own;
    const CNameList* list = base_;
    // Bases can form a loop. Coming back to this list ends the walk, and the step limit ends a
    // loop that does not include it.
    for (int step = 0; list && list != this && step < kMaxBaseSteps; ++step) {
        own = list->GetOwnName(n);
        if (!own.empty()) return own;
        list = list->GetBasedOn();
    }
    return std::to_string(n);
}

void CNameList::SetBasedOn(const CNameList* base) {
    // An unsuitable base clears the current one instead of leaving it in place. Only direct
    // self-reference is caught here; longer loops are left to the limit in GetName.
    base_ = (base && base != this && !base->IsReadOnly()) ? base : nullptr;
}

CRealNameList::CRealNameList(int declaredSize, std::string_view title, const CNameList* base)
    : CNameList(title), size_(declaredSize) {
    SetBasedOn(base);
}

bool CRealNameList::SetName(int n, std::string_view text) {
    // emplace does not replace an existing entry, so the old name has to go first. Empty text just
    // removes it, and GetName then falls back to the base or the number.
    names_.erase(n);
    if (!text.empty()) names_.emplace(n, std::string(text));
    return true;
}

bool CRealNameList::FindName(std::string_view text, int& n) const {
    // Searches the stored names only, unlike CNameList::FindName: base names and plain numbers do
    // not match.
    for (const auto& [number, name] : names_) {
        if (SameTitle(name, text)) {
            n = number;
            return true;
        }
    }
    return false;
}

bool CRealNameList::NextOwnName(int& cursor, int& n, std::string& name) const {
    if (cursor < -1) return false;
    // The cursor is a position in names_: start with -1 and pass it back unchanged. Adding or
    // removing names during the walk can shift positions and skip or repeat an entry.
    cursor = cursor == -1 ? 0 : cursor + 1;
    if (cursor >= static_cast<int>(names_.size())) return false;
    auto it = names_.begin();
    std::advance(it, cursor);
    n = it->first;
    name = it->second;
    return true;
}

std::string CRealNameList::GetOwnName(int n) const {
    auto it = names_.find(n);
    return it == names_.end() ? std::string() : it->second;
}

namespace {

const char* GeneratedTitle(GeneratedKind kind) {
    switch (kind) {
    case GeneratedKind::Diatonic: return "Diatonic";
    case GeneratedKind::Numeric0to127: return "0..127";
    case GeneratedKind::Numeric1to128: return "1..128";
    case GeneratedKind::Numeric0to16383: return "0..16383";
    }
    return "";
}

}  // namespace

CGeneratedNameList::CGeneratedNameList(GeneratedKind kind) : CNameList(GeneratedTitle(kind)), kind_(kind) {}

std::string CGeneratedNameList::GetOwnName(int n) const {
    switch (kind_) {
    // Empty means no own name, so CNameList::GetName goes on to the base and then the number.
    case GeneratedKind::Diatonic: return {};
    case GeneratedKind::Numeric1to128: return std::to_string(n + 1);
    default: return std::to_string(n);
    }
}

bool CGeneratedNameList::FindName(std::string_view text, int& n) const {
    switch (kind_) {
    case GeneratedKind::Diatonic: return CNameList::FindName(text, n);
    case GeneratedKind::Numeric0to127: {
        const long v = LeadingNumber(text);
        if (v < 0 || v > 127) return false;
        n = static_cast<int>(v);
        return true;
    }
    case GeneratedKind::Numeric1to128: {
        // Names run one above the stored number: "1" gives 0 and "128" gives 127. Text without
        // digits reads as 0 and is refused.
        const long v = LeadingNumber(text);
        if (v < 1 || v > 128) return false;
        n = static_cast<int>(v - 1);
        return true;
    }
    case GeneratedKind::Numeric0to16383: {
        std::size_t end = 0;
        const long v = LeadingNumber(text, &end);
        std::size_t digitsFrom = 0;
        while (digitsFrom < text.size() && IsBlank(text[digitsFrom])) ++digitsFrom;
        // Stricter than the shorter ranges: something must have been read after the blanks, and
        // only a space or the end may follow. "12 x" gives 12, while "12x" and "abc" are refused.
        if (end == digitsFrom || (end < text.size() && text[end] != ' ')) return false;
        if (v < 0 || v > 16383) return false;
        n = static_cast<int>(v);
        return true;
    }
    }
    return false;
}

}  // namespace instr
