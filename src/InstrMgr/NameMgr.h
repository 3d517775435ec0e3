// The name manager: the one object through which the program asks the instrument definitions
// for the names of patches, banks, notes and controllers on an output port and channel, and
// packs bank numbers into patch words by the bank-select method of the instrument serving them.
// A port is a place in the list of chosen MIDI output ports (from 0); -1, a port the list does
// not hold, is answered as a port no instrument is assigned to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "InstrMgr/HostApp.h"
#include "InstrMgr/InstrumentDb.h"

// The packed bank and program of a patch: bits 24-31 the bank MSB (controller 0), 16-23 the
// bank LSB (controller 32), 8-15 the bank byte of method 3, 0-7 the program; 0xFF in a byte is
// "not used", and a word whose upper 24 bits are all set has no bank.
using PatchWord = std::uint32_t;
inline constexpr PatchWord kNoBankBits = 0xFFFFFF00u;

class CNameMgr : public IInstrMgrHostApp {
public:
    // The host operations: the chosen output ports as the layer keeping them reports them
    // (SetOutputPortSource), the main window's status bar, a message box; a change notice
    // does nothing here.
    int GetOutputPortCount() override;
    std::string GetOutputPortName(int index) override;
    void ShowStatus(const char* format, ...) override;
    void ShowMessage(const char* text) override;
    void OnInstrumentsChanged() override {}
    using PortCountSource = int (*)();
    using PortNameSource = std::string (*)(int index);
    static void SetOutputPortSource(PortCountSource count, PortNameSource name);
    // The display name of a sample player's port at a place in the output list: true with the
    // name when the place holds a sample player's port (the layer keeping the ports answers).
    using PlayerNameSource = bool (*)(int index, std::string* name);
    static void SetPlayerNameSource(PlayerNameSource source);

    // Runs the assignment dialog on port 0, channel 0 (the writes it makes are reported
    // through ShowMessage).
    void AssignInstruments();

    // Counted: the first Load reads MASTER.INS and INSTRMAP.INI (the writable data folder's,
    // else the installed ones); the last Unload empties the database.
    void Load();
    void Unload();
    bool IsLoaded() const { return loaded_; }
    // Loaded, and MASTER.INS was read (without it only the generated lists exist).
    bool HasDefinitions() const { return loaded_ && masterRead_; }
    int LoadCount() const { return loads_; }
    instr::InstrumentDatabase& Database() { return *db_; }
    // Where the files are read from and written to.
    static std::string ReadPath(const char* fileName);
    static std::string WritePath(const char* fileName);

    instr::CInstrument* GetInstrument(int port, int channel) const;
    // A sample player's port: the player's display name, true; else the assigned instrument's
    // name, false for "<default>".
    bool GetInstrumentName(int port, int channel, char* text, std::size_t size) const;
    // Port from 0: the instrument's controller list, true; port below 0: the string table's
    // controller names, false.
    bool GetControllerName(int port, int channel, int controller, char* text, std::size_t size) const;
    const instr::CNameList* GetControlList(int port, int channel) const;
    static int GetProgram(PatchWord word) { return static_cast<std::int8_t>(word & 0xFF); }
    int GetBankSelMethod(int port, int channel) const;
    // The bank of a word by the method (-1: none); MakeBankWord is its inverse.
    int GetBankNumber(int port, int channel, PatchWord word) const;
    PatchWord MakeBankWord(int port, int channel, int bank, PatchWord word) const;
    const instr::CNameList* GetPatchList(int port, int channel, int bank) const;
    // Program 0xFF: empty, true. Else the program's name in the bank's list (empty past its
    // size); true when a list was found.
    bool GetPatchName(int port, int channel, PatchWord word, char* text, std::size_t size) const;
    int GetPatchCount(int port, int channel, PatchWord word) const;
    const instr::CNameList* GetNoteList(int port, int channel, PatchWord word) const;
    bool UsesSpelledNoteNames(int port, int channel, PatchWord word) const;
    // The key list of the patch names keys of its own (the default lists name none).
    bool PatchListHasEntries(int port, int channel, PatchWord word) const;
    // The title of the patch list entered for exactly that bank, true; else the bank's number.
    bool GetBankName(int port, int channel, int bank, char* text, std::size_t size) const;
    // The instrument's patch lists by bank, in key order.
    const std::map<std::int32_t, const instr::CNameList*>& GetPatchTable(int port, int channel) const {
        return GetInstrument(port, channel)->PatchTable();
    }
    // Entry i of the instrument's banks (false out of range or for the "any" bank).
    bool GetBankEntry(int port, int channel, int index, int& bank, std::string& title) const;
    PatchWord GetBankWordByIndex(int port, int channel, int index, PatchWord word) const;

    // Where the message about a missing MASTER.INS and ShowMessage's texts go (null: a
    // message box).
    using MessageSink = void (*)(const char* text);
    void SetMessageSink(MessageSink sink) { messageSink_ = sink; }

private:
    bool loaded_ = false;
    bool masterRead_ = false;
    int loads_ = 0;
    std::unique_ptr<instr::InstrumentDatabase> db_ = std::make_unique<instr::InstrumentDatabase>();
    MessageSink messageSink_ = nullptr;
};

// The one name manager of the run.
CNameMgr* GetNameMgr();
