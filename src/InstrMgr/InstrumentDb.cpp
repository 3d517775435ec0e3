// The instrument database: dictionaries of name lists, instruments and their assignments.
#include "InstrMgr/InstrumentDb.h"

#include <algorithm>

namespace instr {

// Resolves which name list, drum flag or instrument applies to a bank, patch, port or channel.
// Lookups try the exact key first, then the wildcard keys, and end at a database default, so an
// unset entry still gives an answer. Instruments and dictionaries hold plain pointers, while the
// database owns the generated lists, the lists made by NewList and the instruments. DestroyList
// and RemoveInstrument therefore clear references before anything goes. A new instrument copies
// the controller, RPN and NRPN defaults, but reads the patch and note defaults at each lookup.
CInstrument::CInstrument(std::string_view name, const InstrumentDatabase& db)
    : db_(db),
      name_(SanitizeName(name)),
      control_(db.DefaultList(ListKind::Controller)),
      rpn_(db.DefaultList(ListKind::Rpn)),
      nrpn_(db.DefaultList(ListKind::Nrpn)) {}

const CNameList* CInstrument::GetPatchList(int bank) const {
    // The patch half of the key is the wildcard: bank 2 is looked up as 0xFFFF0002, and the next
    // step, 0xFFFFFFFF, covers every bank.
    if (auto it = patches_.find(BankPatchKey(bank, kAny)); it != patches_.end()) return it->second;
    if (auto it = patches_.find(BankPatchKey(kAny, kAny)); it != patches_.end()) return it->second;
    return db_.DefaultList(ListKind::Patch);
}

void CInstrument::SetPatchList(int bank, const CNameList* list) {
    // Null erases the entry instead of being stored. A stored null would count as a hit in
    // GetPatchList and hide the wider entry or the default.
    if (list) patches_[BankPatchKey(bank, kAny)] = list;
    else patches_.erase(BankPatchKey(bank, kAny));
}

const CNameList* CInstrument::GetNoteList(int bank, int patch) const {
    // The first hit wins, so the narrowest key must come first. Bank 1, patch 5 tries 0x00050001,
    // then 0xFFFF0001, then 0xFFFFFFFF.
    for (std::int32_t key : {BankPatchKey(bank, patch), BankPatchKey(bank, kAny), BankPatchKey(kAny, kAny)}) {
        if (auto it = keys_.find(key); it != keys_.end()) return it->second;
    }
    return db_.DefaultList(ListKind::Note);
}

void CInstrument::SetNoteList(int bank, int patch, const CNameList* list) {
    if (list) keys_[BankPatchKey(bank, patch)] = list;
    else keys_.erase(BankPatchKey(bank, patch));
}

bool CInstrument::GetDrum(int bank, int patch) const {
    for (std::int32_t key : {BankPatchKey(bank, patch), BankPatchKey(bank, kAny), BankPatchKey(kAny, kAny)}) {
        // A stored false is a hit too. It can take one patch out of a bank flagged as drums, so
        // the test is for the entry, not for its value.
        if (auto it = drums_.find(key); it != drums_.end()) return it->second;
    }
    return false;
}

bool CInstrument::UsesList(const CNameList* list) const {
    if (control_ == list || rpn_ == list || nrpn_ == list) return true;
    auto uses = [list](const auto& table) {
        return std::any_of(table.begin(), table.end(), [list](const auto& e) { return e.second == list; });
    };
    // Counts stored references only: a list reached just as the default patch or note list is not
    // reported.
    return uses(patches_) || uses(keys_);
}

void CInstrument::DropList(const CNameList* list) {
    // The replacement is whatever the database holds as default at this moment. If the list is
    // itself a default, that default must be changed before this call, or the same pointer comes
    // straight back.
    if (control_ == list) control_ = db_.DefaultList(ListKind::Controller);
    if (rpn_ == list) rpn_ = db_.DefaultList(ListKind::Rpn);
    if (nrpn_ == list) nrpn_ = db_.DefaultList(ListKind::Nrpn);
    // Patch and key entries are erased rather than redirected, so their lookups move on to the
    // next wider entry.
    std::erase_if(patches_, [list](const auto& e) { return e.second == list; });
    std::erase_if(keys_, [list](const auto& e) { return e.second == list; });
}

InstrumentDatabase::InstrumentDatabase() {
    for (auto kind : {GeneratedKind::Diatonic, GeneratedKind::Numeric0to127, GeneratedKind::Numeric1to128,
                      GeneratedKind::Numeric0to16383}) {
        generated_[static_cast<int>(kind)] = std::make_unique<CGeneratedNameList>(kind);
    }
    auto gen = [this](GeneratedKind kind) { return generated_[static_cast<int>(kind)].get(); };
    // One generated list can stand in several dictionaries: Numeric0to127 serves patches, notes
    // and controllers. The dictionaries only point to it; generated_ keeps it alive.
    AddNameList(ListKind::Patch, gen(GeneratedKind::Numeric0to127));
    AddNameList(ListKind::Patch, gen(GeneratedKind::Numeric1to128));
    AddNameList(ListKind::Note, gen(GeneratedKind::Diatonic));
    AddNameList(ListKind::Note, gen(GeneratedKind::Numeric0to127));
    AddNameList(ListKind::Controller, gen(GeneratedKind::Numeric0to127));
    AddNameList(ListKind::Rpn, gen(GeneratedKind::Numeric0to16383));
    AddNameList(ListKind::Nrpn, gen(GeneratedKind::Numeric0to16383));
    // The position is the ListKind value, so the order must stay Patch, Note, Controller, Rpn,
    // Nrpn.
    defaults_ = {gen(GeneratedKind::Numeric0to127), gen(GeneratedKind::Diatonic), gen(GeneratedKind::Numeric0to127),
                 gen(GeneratedKind::Numeric0to16383), gen(GeneratedKind::Numeric0to16383)};
    // Comes after the defaults because the CInstrument constructor copies three of them.
    default_ = AddInstrument(kDefaultInstrument);
}

CNameList* InstrumentDatabase::FindNameList(ListKind kind, std::string_view title) const {
    // The dictionary is in title order: a binary search.
    const auto& dict = Lists(kind);
    // Relies on AddNameList inserting with the same comparison. A list whose title changes has to
    // be removed and added again, or the search can miss it.
    auto at = std::lower_bound(dict.begin(), dict.end(), title,
                               [](const CNameList* l, std::string_view t) { return CompareTitles(l->Title(), t) < 0; });
    // The search stops at the first title not below the wanted one, which may be a different
    // title, so equality is checked separately.
    return at != dict.end() && SameTitle((*at)->Title(), title) ? *at : nullptr;
}

bool InstrumentDatabase::AddNameList(ListKind kind, CNameList* list) {
    auto& dict = dicts_[static_cast<int>(kind)];
    // Uniqueness holds within one kind: "Piano" blocks "PIANO" among the patch lists, but not
    // among the note lists.
    if (FindNameList(kind, list->Title())) return false;
    auto at = std::upper_bound(dict.begin(), dict.end(), list, [](const CNameList* a, const CNameList* b) {
        return CompareTitles(a->Title(), b->Title()) < 0;
    });
    dict.insert(at, list);
    return true;
}

bool InstrumentDatabase::RemoveNameList(ListKind kind, const CNameList* list) {
    auto& dict = dicts_[static_cast<int>(kind)];
    auto at = std::find(dict.begin(), dict.end(), list);
    if (at == dict.end()) return false;
    dict.erase(at);
    return true;
}

void InstrumentDatabase::RemoveNameListAndBases(ListKind kind, const CNameList* list) {
    RemoveNameList(kind, list);
    // Lists of this kind that were based on the removed one lose their base, so GetName no longer
    // follows a pointer to it.
    for (CNameList* other : dicts_[static_cast<int>(kind)]) {
        if (other->GetBasedOn() == list) other->SetBasedOn(nullptr);
    }
}

CRealNameList* InstrumentDatabase::NewList(ListKind kind, int declaredSize, std::string_view title) {
    auto list = std::make_unique<CRealNameList>(declaredSize, title, nullptr);
    // When the title is taken, the local unique_ptr frees the new list on return. Ownership moves
    // to ownedLists_ only after the dictionary has accepted it.
    if (!AddNameList(kind, list.get())) return nullptr;
    ownedLists_.push_back(std::move(list));
    return static_cast<CRealNameList*>(ownedLists_.back().get());
}

void InstrumentDatabase::DestroyList(const CNameList* list) {
    // A default that goes gives way to the generated list the database starts with.
    const CNameList* starting[kListKinds] = {Generated(GeneratedKind::Numeric0to127), Generated(GeneratedKind::Diatonic),
                                             Generated(GeneratedKind::Numeric0to127),
                                             Generated(GeneratedKind::Numeric0to16383),
                                             Generated(GeneratedKind::Numeric0to16383)};
    // The defaults change first because DropList below reads them for its replacements. The same
    // list can be the default of several kinds, so each kind is checked.
    for (int k = 0; k < kListKinds; ++k)
        if (defaults_[std::size_t(k)] == list) SetDefaultList(static_cast<ListKind>(k), starting[k]);
    for (const auto& instrument : instruments_) instrument->DropList(list);
    for (int k = 0; k < kListKinds; ++k) RemoveNameListAndBases(static_cast<ListKind>(k), list);
    // The list's memory stays with the database until it goes: nothing points to it now.
}

void InstrumentDatabase::SetDefaultList(ListKind kind, const CNameList* list) {
    defaults_[static_cast<int>(kind)] = list;
    if (!default_) return;
    // "<default>" stores its own pointers for these three kinds, so they are updated here. Patch
    // and note need no copy, as their lookups read the default each time. Other instruments keep
    // the lists they have.
    if (kind == ListKind::Controller) default_->SetControlList(list);
    if (kind == ListKind::Rpn) default_->SetRpnList(list);
    if (kind == ListKind::Nrpn) default_->SetNrpnList(list);
}

CInstrument* InstrumentDatabase::FindInstrument(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

CInstrument* InstrumentDatabase::AddInstrument(std::string_view name) {
    auto instrument = std::make_unique<CInstrument>(name, *this);
    // Checks the sanitised name, since that is the one indexed: "A=B" is refused when "A-B"
    // exists.
    if (FindInstrument(instrument->Name())) return nullptr;
    instruments_.push_back(std::move(instrument));
    byName_[instruments_.back()->Name()] = instruments_.back().get();
    return instruments_.back().get();
}

bool InstrumentDatabase::RenameInstrument(CInstrument* instrument, std::string_view name) {
    const std::string clean = SanitizeName(name);
    if (!instrument || instrument == default_ || clean.empty()) return false;
    // Renaming to the name it already has succeeds without touching the index.
    if (CInstrument* holder = FindInstrument(clean)) return holder == instrument;
    // The index entry is found by the old name, so it must go before name_ is overwritten.
    byName_.erase(instrument->name_);
    instrument->name_ = clean;
    byName_[clean] = instrument;
    return true;
}

bool InstrumentDatabase::RemoveInstrument(const CInstrument* instrument) {
    if (!instrument || instrument == default_) return false;
    auto at = std::find_if(instruments_.begin(), instruments_.end(),
                           [instrument](const auto& i) { return i.get() == instrument; });
    if (at == instruments_.end()) return false;
    // Assignments are redirected while the instrument still exists; erasing it first would leave
    // them pointing to freed memory. The name index is cleared before the erase for the same
    // reason, as it needs Name().
    UnassignInstrument(instrument);
    byName_.erase(instrument->Name());
    instruments_.erase(at);
    return true;
}

void InstrumentDatabase::AssignInstrument(int port, int channel, CInstrument* instrument) {
    if (instrument) assignments_[port * 256 + channel] = instrument;
}

CInstrument* InstrumentDatabase::GetAssignedInstrument(int port, int channel) const {
    // Without the channel limit, port 0, channel 256 would give key 256, which belongs to port 1,
    // channel 0.
    if (port < 0 || channel < 0 || channel > 255) return default_;
    auto it = assignments_.find(port * 256 + channel);
    return it == assignments_.end() ? default_ : it->second;
}

bool InstrumentDatabase::IsInstrumentAssigned(const CInstrument* instrument) const {
    return std::any_of(assignments_.begin(), assignments_.end(),
                       [instrument](const auto& e) { return e.second == instrument; });
}

void InstrumentDatabase::UnassignInstrument(const CInstrument* instrument) {
    for (auto& entry : assignments_) {
        // The entry stays in the table and now names "<default>", so Assignments() still lists
        // that port and channel.
        if (entry.second == instrument) entry.second = default_;
    }
}

bool InstrumentDatabase::IsListUsed(const CNameList* list) const {
    return std::any_of(instruments_.begin(), instruments_.end(), [list](const auto& i) { return i->UsesList(list); });
}

}  // namespace instr
