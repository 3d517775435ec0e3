// The name manager: loading the definitions and answering names by port and channel.
#include "InstrMgr/NameMgr.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "InstrMgr/InsFile.h"
#include "InstrMgr/InstrDialogs.h"
#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/MessageBox.h"
#include "framework/Paths.h"
#include "framework/StringTable.h"
#include "framework/Window.h"

using namespace instr;

namespace {

// Answers every name query the same way: the port and channel pick an instrument from the
// database, the bank decoded from the patch word picks one of its lists, and the program or key
// picks the name. How a word holds its bank depends on that instrument's bank-select method, so a
// word means something only together with its port and channel. The database is filled by the
// first Load and replaced by the last Unload, but it exists at all times, so queries also work
// while nothing is loaded. Port and player names come from optional callbacks kept here.
CNameMgr g_nameMgr;
CNameMgr::PortCountSource g_portCount = nullptr;
CNameMgr::PortNameSource g_portName = nullptr;
CNameMgr::PlayerNameSource g_playerName = nullptr;

// Start-up values for a test; definitions a device layer still holds stay loaded.
void ResetNameMgr() {
    // Messages go to the message box again; the port and player callbacks stay as they were set.
    g_nameMgr.SetMessageSink(nullptr);
}
[[maybe_unused]] const bool nameMgrResetRegistered = fw::RegisterGlobalsReset(&ResetNameMgr);

// A null buffer or a size of 0 drops the text, so a caller may ask for the return value alone.
void PutName(char* text, std::size_t size, const std::string& value) {
    if (text && size) fw::CopyText(text, size, value);
}

constexpr const char* kMasterIns = "MASTER.INS";
constexpr const char* kInstrMap = "INSTRMAP.INI";

}  // namespace

CNameMgr* GetNameMgr() { return &g_nameMgr; }

std::string CNameMgr::WritePath(const char* fileName) { return fw::UserDataFolder() + "/" + fileName; }

std::string CNameMgr::ReadPath(const char* fileName) {
    std::error_code ec;
    const std::string own = WritePath(fileName);
    // With the error code overload a failed check does not throw; it counts as "not there" and the
    // installed file is used.
    if (std::filesystem::exists(own, ec)) return own;
    return fw::InstalledDataFolder() + "/" + fileName;
}

void CNameMgr::SetPlayerNameSource(PlayerNameSource source) { g_playerName = source; }

void CNameMgr::SetOutputPortSource(PortCountSource count, PortNameSource name) {
    g_portCount = count;
    g_portName = name;
}

int CNameMgr::GetOutputPortCount() { return g_portCount ? static_cast<std::int16_t>(g_portCount()) : 0; }

std::string CNameMgr::GetOutputPortName(int index) {
    // The count is asked anew for each name, so an index left over from a longer port list gives
    // an empty name. Without a count callback no index passes.
    if (!g_portName || index < 0 || index >= GetOutputPortCount()) return {};
    return g_portName(index);
}

void CNameMgr::ShowStatus(const char* format, ...) {
    char text[256] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        // Text beyond 255 characters is cut off.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    // The cast also gives null when there is no main window at all.
    auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    if (!frame) return;
    frame->SetMessageText(text);
    // Paints the bar at once, so the text shows even if the caller stays busy and no paint message
    // is handled.
    if (CWnd* bar = frame->GetDlgItem(CFrameWnd::kStatusBarId)) bar->UpdateWindow();
}

void CNameMgr::ShowMessage(const char* text) {
    if (messageSink_) messageSink_(text ? text : "");
    else AfxMessageBox(text ? text : "", MB_OK);
}

void CNameMgr::AssignInstruments() {
    RunAssignInstrumentsDlg(*db_, 0, 0, nullptr);
    // Any child window may be showing a name that the dialog has just changed.
    if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CNameMgr::Load() {
    // Only the step from 0 to 1 reads the files; further calls just count, and each needs its own
    // Unload.
    if (++loads_ != 1) return;
    loaded_ = false;
    db_ = std::make_unique<InstrumentDatabase>();
    db_->SetHost(this);
    loaded_ = true;
    // A missing file is reported but does not undo the load: IsLoaded stays true, HasDefinitions
    // is false, and the map is still read.
    masterRead_ = ReadInsFile(*db_, ReadPath(kMasterIns));
    if (!masterRead_)
        ShowMessage("The instrument definitions file, MASTER.INS, was not found");
    ReadInstrMap(*db_, ReadPath(kInstrMap));
}

void CNameMgr::Unload() {
    // A surplus Unload stops at the first test, so the count cannot go below 0. After two Loads
    // the first Unload leaves 1 and keeps the data.
    if (loads_ == 0 || --loads_ != 0) return;
    loaded_ = false;
    // A new empty database rather than null, because the queries dereference db_ unchecked.
    // Instrument and list pointers taken from the old one must not be used after this.
    db_ = std::make_unique<InstrumentDatabase>();
    db_->SetHost(this);
}

CInstrument* CNameMgr::GetInstrument(int port, int channel) const { return db_->GetAssignedInstrument(port, channel); }

bool CNameMgr::GetInstrumentName(int port, int channel, char* text, std::size_t size) const {
    if (std::string player; g_playerName && g_playerName(port, &player)) {
        PutName(text, size, player);
        return true;
    }
    const CInstrument* instrument = GetInstrument(port, channel);
    // Used without a null check, as in the other queries: the database has to supply an instrument
    // for every port and channel, its default one if none is assigned.
    PutName(text, size, instrument->Name());
    return instrument != db_->DefaultInstrument();
}

bool CNameMgr::GetControllerName(int port, int channel, int controller, char* text, std::size_t size) const {
    if (port >= 0) {
        PutName(text, size, GetControlList(port, channel)->GetName(controller));
        return true;
    }
    std::string name;
    // The range is tested first so that no foreign string is loaded: controller 7 reads string
    // 5407, while 128 becomes the text "128".
    if (controller < 0 || controller > 127 || !fw::LoadStringResource(5400 + controller, name)) name = std::to_string(controller);
    PutName(text, size, name);
    return false;
}

const CNameList* CNameMgr::GetControlList(int port, int channel) const { return GetInstrument(port, channel)->ControlList(); }

int CNameMgr::GetBankSelMethod(int port, int channel) const {
    const int method = GetInstrument(port, channel)->BankSelMethod();
    // A method outside 1 to 3 counts as 0, so the switches on it need no error case.
    return method >= 1 && method <= 3 ? method : 0;
}

int CNameMgr::GetBankNumber(int port, int channel, PatchWord word) const {
    if ((word & kNoBankBits) == kNoBankBits) return -1;
    // With program 5, method 0 reads 0x0102FF05 as 1 * 128 + 2 = 130, method 2 reads 0xFF02FF05 as
    // 2 and method 3 reads 0xFFFF0205 as 2.
    const int msb = (word >> 24) & 0xFF, lsb = (word >> 16) & 0xFF, byte3 = (word >> 8) & 0xFF;
    switch (GetBankSelMethod(port, channel)) {
    // Methods 0 and 1 keep the bank in the MSB, which never reaches 128: a word below -1 has none.
    case 0: return static_cast<std::int32_t>(word) < -1 ? -1 : msb * 128 + lsb;
    case 1: return static_cast<std::int32_t>(word) < -1 ? -1 : msb * 128;
    // Methods 2 and 3 put 0xFF in the MSB themselves: their own byte tells whether there is a bank.
    case 2: return lsb == 0xFF ? -1 : lsb;
    default: return byte3 == 0xFF ? -1 : byte3;
    }
}

// Only the program is taken from the word passed in. Bank 130 splits into high 1 and low 2, which
// method 0 packs with program 5 as 0x0102FF05. The other methods keep just one half, so the bank
// comes back unchanged only for multiples of 128 with method 1 and for 0 to 127 with methods 2 and
// 3.
PatchWord CNameMgr::MakeBankWord(int port, int channel, int bank, PatchWord word) const {
    const PatchWord program = word & 0xFF;
    if (bank == -1) return kNoBankBits | program;
    const PatchWord high = static_cast<PatchWord>((bank / 128) & 0xFF), low = static_cast<PatchWord>(bank % 128);
    switch (GetBankSelMethod(port, channel)) {
    case 0: return high << 24 | low << 16 | 0xFF00u | program;
    case 1: return high << 24 | 0xFFFF00u | program;
    case 2: return 0xFF000000u | low << 16 | 0xFF00u | program;
    default: return 0xFFFF0000u | low << 8 | program;
    }
}

const CNameList* CNameMgr::GetPatchList(int port, int channel, int bank) const {
    return GetInstrument(port, channel)->GetPatchList(bank);
}

bool CNameMgr::GetPatchName(int port, int channel, PatchWord word, char* text, std::size_t size) const {
    const int program = word & 0xFF;
    // 0xFF stands for no program, which is a valid answer and not a failed lookup.
    if (program == 0xFF) {
        PutName(text, size, "");
        return true;
    }
    const CNameList* list = GetPatchList(port, channel, GetBankNumber(port, channel, word));
    if (!list) {
        PutName(text, size, "");
        return false;
    }
    // GetName would answer a number past the size with its decimal text; here it gives an empty
    // name, still with true.
    PutName(text, size, program < list->GetSize() ? list->GetName(program) : std::string());
    return true;
}

int CNameMgr::GetPatchCount(int port, int channel, PatchWord word) const {
    const CNameList* list = GetPatchList(port, channel, GetBankNumber(port, channel, word));
    return list ? list->GetSize() : 0;
}

const CNameList* CNameMgr::GetNoteList(int port, int channel, PatchWord word) const {
    // GetProgram is signed, so program bytes 128 to 255 come out negative and use the key list of
    // program 0.
    const int program = std::max(GetProgram(word), 0);
    return GetInstrument(port, channel)->GetNoteList(GetBankNumber(port, channel, word), program);
}

bool CNameMgr::UsesSpelledNoteNames(int port, int channel, PatchWord word) const {
    const CNameList* list = GetNoteList(port, channel, word);
    return list && list->SpellsNotes();
}

bool CNameMgr::PatchListHasEntries(int port, int channel, PatchWord word) const {
    const CNameList* list = GetNoteList(port, channel, word);
    // Asks the key list, not the patch list; names it would only take from a base do not count.
    return list && list->HasOwnNames();
}

bool CNameMgr::GetBankName(int port, int channel, int bank, char* text, std::size_t size) const {
    const auto& table = GetInstrument(port, channel)->PatchTable();
    // Looks in the table itself, so only a list entered under this very bank gives its title.
    if (auto it = table.find(BankPatchKey(bank, kAny)); it != table.end()) {
        PutName(text, size, it->second->Title());
        return true;
    }
    PutName(text, size, std::to_string(static_cast<std::int16_t>(bank)));
    return false;
}

bool CNameMgr::GetBankEntry(int port, int channel, int index, int& bank, std::string& title) const {
    const auto& table = GetInstrument(port, channel)->PatchTable();
    if (index < 0 || index >= static_cast<int>(table.size())) return false;
    auto it = std::next(table.begin(), index);
    // False here does not mean the end of the table: a caller listing the banks must run to the
    // table's size. The outputs are left untouched.
    if (KeyBank(it->first) == -1) return false;
    bank = KeyBank(it->first);
    title = it->second->Title();
    return true;
}

PatchWord CNameMgr::GetBankWordByIndex(int port, int channel, int index, PatchWord word) const {
    int bank = -1;
    std::string title;
    // Without a usable entry the program is kept and the bank dropped.
    if (!GetBankEntry(port, channel, index, bank, title)) return kNoBankBits | (word & 0xFF);
    return MakeBankWord(port, channel, bank, word);
}
