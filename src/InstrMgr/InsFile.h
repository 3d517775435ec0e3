// Instrument definition files (.INS) and the assignments file INSTRMAP.INI: text read line by
// line (a line of any length read whole), CR LF and LF alike; written with CR LF. Malformed lines are skipped, never errors.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "InstrMgr/InstrumentDb.h"

namespace instr {

// The longest file the readers take: larger ones are refused whole, nothing read.
inline constexpr std::size_t kMaxDefinitionFileBytes = 32u << 20;

// What a read or write could not do: why a file was refused or not written (for the caller to
// show), and the refused "BasedOn" lines (a diagnostic trace, never shown to the user).
struct InsReport {
    std::string error;
    std::vector<std::string> trace;
};

// Whole files. The readers give false only when the file cannot be read or is refused; the
// writers give false when nothing was written, and the previous file is then kept.
bool ReadInsFile(InstrumentDatabase& db, const std::string& path, InsReport* report = nullptr);
bool WriteInsFile(const InstrumentDatabase& db, const std::string& path, InsReport* report = nullptr);
// One instrument (exact name) and the lists it names that are not the defaults.
bool ExportInstrument(const InstrumentDatabase& db, const std::string& path, std::string_view name,
                      InsReport* report = nullptr);
// The titles of the file's instrument definitions, appended in file order (duplicates too).
bool ScanInstrumentNames(const std::string& path, std::vector<std::string>& names, InsReport* report = nullptr);
// The chosen instruments (exact names) with the lists they name; no default list changes.
bool ImportInstruments(InstrumentDatabase& db, const std::string& path, const std::vector<std::string>& chosen,
                       InsReport* report = nullptr);
bool ReadInstrMap(InstrumentDatabase& db, const std::string& path, InsReport* report = nullptr);
bool WriteInstrMap(const InstrumentDatabase& db, const std::string& path, InsReport* report = nullptr);

// The same on text in memory (the file's bytes as read; the writers' text with LF line ends).
void ReadInsText(InstrumentDatabase& db, std::string_view text, InsReport* report = nullptr);
void ReadInstrMapText(InstrumentDatabase& db, std::string_view text);
std::string InsText(const InstrumentDatabase& db);
std::string InstrMapText(const InstrumentDatabase& db);
bool ExportInstrumentText(const InstrumentDatabase& db, std::string_view name, std::string& out);
void ScanInstrumentNamesText(std::string_view text, std::vector<std::string>& names);
void ImportInstrumentsText(InstrumentDatabase& db, std::string_view text, const std::vector<std::string>& chosen,
                           InsReport* report = nullptr);

// Each LF as CR LF, as the files are written.
std::string WithCrLf(std::string_view text);

}  // namespace instr
