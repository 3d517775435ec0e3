/*
 * Stores ready-made expressions as fixed-size entries that refer to fonts through a font table.
 * LoadDefault opens the preferred library and falls back to built-in words if no entries result.
 * Editing goes through dialogs installed from outside, and a single entry is edited on a copy that
 * replaces the original on OK.
 */
#include "libraries/ExprLib.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/CodePage.h"
#include "framework/Globals.h"
#include "framework/StringTable.h"
#include "libraries/LibraryPreferences.h"
#include "platform/DrawGlobals.h"
#include "platform/PlatformGlobals.h"

CExprLib::CExprLib() {
    SetTag(Tag("ZELL"));
    SetItemSize(kEntrySize);
    version = kVersion;
    fonts = std::make_unique<CFontArray>();
}

void CExprLib::LoadDefault() {
    Open(g_platform.libraryFiles.expression, PreferredLibraryName(LibraryKind::kExpression).c_str());
    // Tests the count, not the result of Open, so a library file that loads but is empty also gets
    // the built-in entries.
    if (GetCount() == 0) AddBuiltIns();
}

bool CExprLib::AddBuiltIns() {
    for (int i = 0; i < kBuiltIns; ++i) {
        std::string text;
        fw::LoadStringResource(kFirstBuiltInString + unsigned(i), text);
        if (text.empty()) continue;
        ExpressionDef def{};
        def.font.face = g_draw.standardFontRefs[0].face;
        def.font.size = kBuiltInSize;
        def.font.style = 0;
        // Cut to the field; the last byte stays the end.
        std::memcpy(def.text, text.data(), std::min<std::size_t>(text.size(), sizeof def.text - 1));
        // Stops at the first failed append; entries added before it stay in the library.
        if (!AddItem(&def)) return false;
    }
    return true;
}

void CExprLib::MapFonts(bool forSave) {
    fw::ScopedGlobal<bool> direction(g_draw.fontsForSave, forSave);
    // A save rebuilds the table from the present entries, so fonts used by removed entries are not
    // carried along.
    if (forSave) fonts->Clear();
    for (int i = 0; i < GetCount(); ++i) {
        ExpressionDef* def = GetEntry(i);
        FontRef ref;
        std::memcpy(&ref, &def->font, sizeof ref);
        fonts->ResolveFont(&ref);
        std::memcpy(&def->font, &ref, sizeof ref);
    }
}

std::function<bool(ExpressionDef& def)>& ExpressionEntryDialog() {
    static std::function<bool(ExpressionDef& def)> dialog;
    return dialog;
}

std::function<void(CExprLib& library, FileSpec& record)>& ExpressionLibraryDialog() {
    static std::function<void(CExprLib& library, FileSpec& record)> dialog;
    return dialog;
}

void CExprLib::Edit() {
    if (ExpressionLibraryDialog()) ExpressionLibraryDialog()(*this, g_platform.libraryFiles.expression);
}

bool CExprLib::EditEntry(int index) {
    const ExpressionDef* entry = GetEntry(index);
    if (!entry || !ExpressionEntryDialog()) return false;
    ExpressionDef copy = *entry;
    // Set in the copy alone, so a cancel leaves the stored value as it was.
    if (copy.keySwitchOn == 0) copy.keySwitchValue = kKeySwitchShown;
    if (!ExpressionEntryDialog()(copy)) return false;
    ReplaceItem(index, &copy);
    if (LibraryAutoSave()) Save(g_platform.libraryFiles.expression, false);
    return true;
}
