// What every input to the definition readers must give, for the mutation test and the
// libFuzzer target: any bytes read as an .INS file and as INSTRMAP.INI without fault, and what
// was read written, read back and written again to the same text. "" when it holds, else what
// went wrong.
#pragma once
#include <string>
#include <string_view>

#include "InstrMgr/InsFile.h"

namespace insfuzz {

inline std::string Check(std::string_view bytes) {
    instr::InstrumentDatabase first;
    instr::ReadInsText(first, bytes);
    instr::ReadInstrMapText(first, bytes);
    // A line the writer makes longer than a line may hold (a long title after a long keyword)
    // is read back in two pieces: the second round must be stable.
    instr::InstrumentDatabase second;
    instr::ReadInsText(second, instr::WithCrLf(instr::InsText(first)));
    instr::ReadInstrMapText(second, instr::WithCrLf(instr::InstrMapText(first)));
    const std::string ins = instr::InsText(second), map = instr::InstrMapText(second);
    instr::InstrumentDatabase third;
    instr::ReadInsText(third, instr::WithCrLf(ins));
    instr::ReadInstrMapText(third, instr::WithCrLf(map));
    if (instr::InsText(third) != ins) return "the definitions read back were written otherwise";
    if (instr::InstrMapText(third) != map) return "the assignments read back were written otherwise";
    return "";
}

}  // namespace insfuzz
