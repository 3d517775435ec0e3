// The spacing library (type tag "ZATL"): entries of one spacing table each, of which only the
// first is used: it is the library's image of the program's current spacing table. Its dialog
// (dialogs/AllotDlg.h) edits a spacing table in staff spaces, for the library (File > Edit
// Library) or, without the library's name and save buttons, for a document.
#pragma once
#include <cstdint>
#include <functional>

#include "libraries/SpacingTable.h"
#include "libraries/Library.h"

class CAllotLib : public CLibrary {
public:
    static constexpr const char* kTag = "ZATL";

    // One entry: a copy of the current spacing table.
    CAllotLib();
    std::unique_ptr<CLibrary> Clone() override { return CloneOf(*this); }
    bool CopyTo(CLibrary& dest) override { return CopyOf(*this, dest); }
    // A file that loads gives its first entry to the current spacing table.
    bool Load(const FileSpec& record) override;
    // Opens the library the preferences name and takes its first entry as the current table
    // (the built-in or last loaded one when the file did not load).
    void LoadDefault() override;
    // The spacing dialog on the current spacing table; Cancel puts the table back.
    void Edit() override;

    // The first entry (null when the library has none).
    SpacingTable* First() { return static_cast<SpacingTable*>(GetItem(0)); }

protected:
    // Entries of one spacing table each, at least one.
    bool AcceptsItems(CStdArray& loaded) override;
    // Every save writes the current spacing table as the first entry.
    void WriteItems(CFile& file) override;
};

// The spacing dialog (above the model: start-up puts it in) on a table: with a library, the
// library's dialog with its name and save buttons and the spacing file record; without, a
// document's. True on OK. Without one nothing is shown and the edit is cancelled.
std::function<bool(SpacingTable& table, CAllotLib* library)>& SpacingDialog();
