/*
 * Answers the libraries' preference questions through one shared record of function pointers,
 * built on first use so that start-up code can already fill it; each accessor tests its pointer
 * before calling.
 */
#include "libraries/LibraryPreferences.h"

LibraryPreferenceReader& LibraryPreferences() {
    static LibraryPreferenceReader reader;
    return reader;
}

std::string PreferredLibraryName(LibraryKind kind) {
    const LibraryPreferenceReader& reader = LibraryPreferences();
    return reader.name ? reader.name(kind) : std::string();
}

bool LibraryAutoSave() {
    const LibraryPreferenceReader& reader = LibraryPreferences();
    return reader.autoSave && reader.autoSave();
}

std::uint16_t LibraryDefaultDevice() {
    const LibraryPreferenceReader& reader = LibraryPreferences();
    return reader.defaultDevice ? reader.defaultDevice() : 0;
}
