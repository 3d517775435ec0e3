// Instrument definitions for one test: the name manager loaded (the installed MASTER.INS: the
// General MIDI names) with the definitions of an .INS text and an INSTRMAP.INI text added.
#pragma once
#include <string_view>

#include "InstrMgr/InsFile.h"
#include "InstrMgr/NameMgr.h"

namespace testsupport {

class Definitions {
public:
    explicit Definitions(std::string_view ins = {}, std::string_view map = {}) {
        GetNameMgr()->Load();
        instr::ReadInsText(db(), ins);
        instr::ReadInstrMapText(db(), map);
    }
    ~Definitions() { GetNameMgr()->Unload(); }
    Definitions(const Definitions&) = delete;
    Definitions& operator=(const Definitions&) = delete;
    instr::InstrumentDatabase& db() { return GetNameMgr()->Database(); }
};

}  // namespace testsupport
