// The instrument database: the name lists of the five kinds, the instrument definitions and
// which instrument serves which output port and channel.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "InstrMgr/NameList.h"

class IInstrMgrHostApp;

namespace instr {

enum class ListKind { Patch, Note, Controller, Rpn, Nrpn };
inline constexpr int kListKinds = 5;

// A bank and patch packed as the definitions key them: bank in the low 16 bits, patch in the
// high 16, 0xFFFF for "any"; ordered as a signed 32-bit number.
inline constexpr int kAny = 0xFFFF;
inline std::int32_t BankPatchKey(int bank, int patch) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(patch & 0xFFFF) << 16) |
                                     static_cast<std::uint32_t>(bank & 0xFFFF));
}
inline int KeyBank(std::int32_t key) { return static_cast<std::int16_t>(key & 0xFFFF); }
inline int KeyPatch(std::int32_t key) { return static_cast<std::int16_t>((static_cast<std::uint32_t>(key) >> 16) & 0xFFFF); }

class InstrumentDatabase;

class CInstrument {
public:
    CInstrument(std::string_view name, const InstrumentDatabase& db);
    const std::string& Name() const { return name_; }

    // (bank, any patch); else (any, any); else the default patch list.
    const CNameList* GetPatchList(int bank) const;
    void SetPatchList(int bank, const CNameList* list);
    // (bank, patch); (bank, any); (any, any); else the default note list.
    const CNameList* GetNoteList(int bank, int patch) const;
    void SetNoteList(int bank, int patch, const CNameList* list);
    bool GetDrum(int bank, int patch) const;
    void SetDrum(int bank, int patch, bool flag) { drums_[BankPatchKey(bank, patch)] = flag; }

    const CNameList* ControlList() const { return control_; }
    const CNameList* RpnList() const { return rpn_; }
    const CNameList* NrpnList() const { return nrpn_; }
    void SetControlList(const CNameList* list) { control_ = list; }
    void SetRpnList(const CNameList* list) { rpn_ = list; }
    void SetNrpnList(const CNameList* list) { nrpn_ = list; }
    int BankSelMethod() const { return method_; }
    void SetBankSelMethod(int method) { method_ = method; }
    bool UsesNotesAsControllers() const { return notesAsControllers_; }
    void SetUsesNotesAsControllers(bool on) { notesAsControllers_ = on; }

    const std::map<std::int32_t, const CNameList*>& PatchTable() const { return patches_; }
    const std::map<std::int32_t, const CNameList*>& KeyTable() const { return keys_; }
    const std::map<std::int32_t, bool>& DrumTable() const { return drums_; }

    bool UsesList(const CNameList* list) const;
    // Control, RPN and NRPN back on the current defaults; patch and key entries removed.
    void DropList(const CNameList* list);

private:
    friend class InstrumentDatabase;  // renames, keeping its index of names
    const InstrumentDatabase& db_;
    std::string name_;
    std::map<std::int32_t, const CNameList*> patches_;
    std::map<std::int32_t, const CNameList*> keys_;
    std::map<std::int32_t, bool> drums_;
    const CNameList* control_;
    const CNameList* rpn_;
    const CNameList* nrpn_;
    int method_ = 0;
    bool notesAsControllers_ = false;
};

inline constexpr std::string_view kDefaultInstrument = "<default>";

class InstrumentDatabase {
public:
    // The generated lists, the defaults and "<default>" (what the database starts with).
    InstrumentDatabase();
    InstrumentDatabase(const InstrumentDatabase&) = delete;
    InstrumentDatabase& operator=(const InstrumentDatabase&) = delete;

    // Dictionaries: lists in ascending title order, titles unique up to letter case.
    const std::vector<CNameList*>& Lists(ListKind kind) const { return dicts_[static_cast<int>(kind)]; }
    CNameList* FindNameList(ListKind kind, std::string_view title) const;
    bool AddNameList(ListKind kind, CNameList* list);
    bool RemoveNameList(ListKind kind, const CNameList* list);
    void RemoveNameListAndBases(ListKind kind, const CNameList* list);
    // A new list the database keeps alive, put in the dictionary; null when the title is taken.
    CRealNameList* NewList(ListKind kind, int declaredSize, std::string_view title);
    // Takes a list out of every instrument and every dictionary; a default it was is the
    // generated list the database starts with again.
    void DestroyList(const CNameList* list);

    const CNameList* DefaultList(ListKind kind) const { return defaults_[static_cast<int>(kind)]; }
    // The controller, RPN and NRPN defaults also become "<default>"'s lists.
    void SetDefaultList(ListKind kind, const CNameList* list);
    const CNameList* Generated(GeneratedKind kind) const { return generated_[static_cast<int>(kind)].get(); }

    // Instruments in the order they were added; names unique, letter case counting.
    const std::vector<std::unique_ptr<CInstrument>>& Instruments() const { return instruments_; }
    CInstrument* FindInstrument(std::string_view name) const;
    CInstrument* DefaultInstrument() const { return default_; }
    // Null when the name is taken.
    CInstrument* AddInstrument(std::string_view name);
    // The name as the files can hold it (SanitizeName); false, and no change, when it comes
    // out empty, another instrument has it or the instrument is "<default>".
    bool RenameInstrument(CInstrument* instrument, std::string_view name);
    // Its assignments go back to "<default>"; "<default>" itself stays.
    bool RemoveInstrument(const CInstrument* instrument);

    // Port index x 256 + channel.
    void AssignInstrument(int port, int channel, CInstrument* instrument);
    CInstrument* GetAssignedInstrument(int port, int channel) const;
    bool IsInstrumentAssigned(const CInstrument* instrument) const;
    void UnassignInstrument(const CInstrument* instrument);
    const std::map<std::int32_t, CInstrument*>& Assignments() const { return assignments_; }

    bool IsListUsed(const CNameList* list) const;

    // The program the dialogs talk back to (null: none).
    IInstrMgrHostApp* Host() const { return host_; }
    void SetHost(IInstrMgrHostApp* host) { host_ = host; }

private:
    IInstrMgrHostApp* host_ = nullptr;
    std::array<std::vector<CNameList*>, kListKinds> dicts_;
    std::array<const CNameList*, kListKinds> defaults_{};
    std::array<std::unique_ptr<CGeneratedNameList>, 4> generated_;
    std::vector<std::unique_ptr<CNameList>> ownedLists_;
    std::vector<std::unique_ptr<CInstrument>> instruments_;
    std::map<std::string, CInstrument*> byName_;  // the instruments by exact name
    CInstrument* default_ = nullptr;
    std::map<std::int32_t, CInstrument*> assignments_;
};

}  // namespace instr
