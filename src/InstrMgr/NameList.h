// Name lists of the instrument definitions: numbers to the names of patches, keys,
// controllers and registered or non-registered parameters. Lists read from a definition file
// hold names of their own and may take the names they lack from a base list; generated lists
// make their names by rule and cannot be changed.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace instr {

// How many bases a name lookup asks along a chain of bases.
inline constexpr int kMaxBaseSteps = 8;

// A title or instrument name as the definition files can always hold it: blanks trimmed at
// both ends, "=" as "-", ";" as "," and a double quote as a single quote.
std::string SanitizeName(std::string_view text);
// Letter case ignored (ASCII letters), as titles are compared.
bool SameTitle(std::string_view a, std::string_view b);
int CompareTitles(std::string_view a, std::string_view b);

class CNameList {
public:
    explicit CNameList(std::string_view title) : title_(SanitizeName(title)) {}
    virtual ~CNameList() = default;
    CNameList(const CNameList&) = delete;
    CNameList& operator=(const CNameList&) = delete;

    virtual bool IsReadOnly() const = 0;
    virtual bool HasOwnName(int) const { return false; }
    virtual bool HasOwnNames() const { return false; }
    virtual bool SpellsNotes() const { return false; }
    virtual int GetSize() const = 0;
    // False when the name could not be stored (a generated list stores nothing).
    virtual bool SetName(int n, std::string_view text) = 0;
    // The number that has this name: own names and the base's, over 0 to size - 1.
    virtual bool FindName(std::string_view text, int& n) const;
    // Own names in number order: the cursor starts at -1.
    virtual bool NextOwnName(int& cursor, int& n, std::string& name) const;
    virtual void RemoveAllNames() = 0;
    virtual std::string GetOwnName(int n) const = 0;

    // "---" for -1; the own name; the first name along the bases (at most kMaxBaseSteps
    // bases asked, stopping at this list); else the number in decimal.
    std::string GetName(int n) const;
    // The list itself and read-only lists are refused: the list is then without base.
    void SetBasedOn(const CNameList* base);
    const CNameList* GetBasedOn() const { return base_; }
    void SetTitle(std::string_view title) { title_ = SanitizeName(title); }
    const std::string& Title() const { return title_; }

private:
    std::string title_;
    const CNameList* base_ = nullptr;
};

// A list read from a file: its own names by number and the size it declares (what is written
// and what the base-class search covers; entries past it are kept and answer lookups).
class CRealNameList : public CNameList {
public:
    CRealNameList(int declaredSize, std::string_view title, const CNameList* base);
    bool IsReadOnly() const override { return false; }
    bool HasOwnName(int n) const override { return names_.count(n) != 0; }
    bool HasOwnNames() const override { return !names_.empty(); }
    int GetSize() const override { return size_; }
    bool SetName(int n, std::string_view text) override;
    bool FindName(std::string_view text, int& n) const override;
    bool NextOwnName(int& cursor, int& n, std::string& name) const override;
    void RemoveAllNames() override { names_.clear(); }
    std::string GetOwnName(int n) const override;
    const std::map<int, std::string>& OwnNames() const { return names_; }

private:
    int size_;
    std::map<int, std::string> names_;
};

// The four lists made by rule.
enum class GeneratedKind { Diatonic, Numeric0to127, Numeric1to128, Numeric0to16383 };

class CGeneratedNameList : public CNameList {
public:
    explicit CGeneratedNameList(GeneratedKind kind);
    bool IsReadOnly() const override { return true; }
    bool SpellsNotes() const override { return kind_ == GeneratedKind::Diatonic; }
    int GetSize() const override { return kind_ == GeneratedKind::Numeric0to16383 ? 16384 : 128; }
    bool SetName(int, std::string_view) override { return false; }
    bool FindName(std::string_view text, int& n) const override;
    void RemoveAllNames() override {}
    std::string GetOwnName(int n) const override;

private:
    GeneratedKind kind_;
};

}  // namespace instr
