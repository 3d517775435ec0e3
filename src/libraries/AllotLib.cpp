/*
 * Keeps the library's first entry and the program's current spacing table in step. Loading copies
 * the entry out to the current table; saving copies the current table into the entry just before
 * the items are written. The dialog works on the current table, so the entry can lag behind until
 * the next save.
 */
#include "libraries/AllotLib.h"

#include "framework/File.h"
#include "libraries/LibraryPreferences.h"
#include "platform/PlatformGlobals.h"

// --- the library --------------------------------------------------------------------------------

CAllotLib::CAllotLib() {
    SetTag(Tag("ZATL"));
    SetItemSize(SpacingTable::kBytes);
    SpacingTable current;
    GetCurrentSpacing(current);
    items->InsertAt(0, &current);
}

bool CAllotLib::AcceptsItems(CStdArray& loaded) {
    return loaded.GetElementSize() == SpacingTable::kBytes && loaded.GetCount() >= 1;
}

bool CAllotLib::Load(const FileSpec& record) {
    if (!CLibrary::Load(record)) return false;
    if (const SpacingTable* first = First()) CurrentSpacingTable() = *first;
    return true;
}

void CAllotLib::LoadDefault() {
    Open(g_platform.libraryFiles.spacing, PreferredLibraryName(LibraryKind::kSpacing).c_str());
    if (const SpacingTable* first = First()) CurrentSpacingTable() = *first;
}

void CAllotLib::WriteItems(CFile& file) {
    if (SpacingTable* first = First()) *first = CurrentSpacingTable();
    CLibrary::WriteItems(file);
}

std::function<bool(SpacingTable& table, CAllotLib* library)>& SpacingDialog() {
    static std::function<bool(SpacingTable& table, CAllotLib* library)> dialog;
    return dialog;
}

void CAllotLib::Edit() {
    const SpacingTable kept = CurrentSpacingTable();
    // The dialog edits the live table in place, so a cancel, or no dialog being installed, ends by
    // putting the kept copy back.
    if (!SpacingDialog() || !SpacingDialog()(CurrentSpacingTable(), this)) CurrentSpacingTable() = kept;
}
