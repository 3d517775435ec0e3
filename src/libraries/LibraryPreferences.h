// What the user libraries read of the preferences, a record the model keeps above them: the
// name of the file each library kind opens at start-up (the six library names, in the order
// below), whether an edit saves its library to its file at once ("AutoSave") and the output
// port a new instrument plays on (the default device). The preferences put the reader in
// (model/Preferences.cpp); without it every name is empty, nothing is saved at once and the
// port is 0.
#pragma once
#include <cstdint>
#include <string>

enum class LibraryKind : int { kSpacing = 0, kChord = 1, kDrum = 2, kExpression = 3, kInstrument = 4, kGuitar = 5 };

struct LibraryPreferenceReader {
    std::string (*name)(LibraryKind kind) = nullptr;
    bool (*autoSave)() = nullptr;
    std::uint16_t (*defaultDevice)() = nullptr;
};

LibraryPreferenceReader& LibraryPreferences();

// The file name the preferences give a library kind; empty without a reader.
std::string PreferredLibraryName(LibraryKind kind);
// Whether the preferences save a changed library at once; false without a reader.
bool LibraryAutoSave();
// The port id the preferences give a new instrument; 0 without a reader.
std::uint16_t LibraryDefaultDevice();
