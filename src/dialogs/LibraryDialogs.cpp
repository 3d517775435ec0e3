/*
 * Installs a function in each of the four dialog operations, so library code can open a dialog
 * without including its class. Calls made before RegisterLibraryDialogs do not reach these
 * functions.
 */
#include "dialogs/LibraryDialogs.h"

#include "dialogs/AllotDlg.h"
#include "dialogs/DrumDlg.h"
#include "dialogs/FontLibDlg.h"
#include "dialogs/InstLibDlg.h"
#include "libraries/FontLib.h"
#include "libraries/AllotLib.h"
#include "libraries/DrumLib.h"
#include "libraries/InstLib.h"
#include "platform/PlatformGlobals.h"

void RegisterLibraryDialogs() {
    DrumLibraryDialog() = [](CDrumLib& library, FileSpec& record) {
        CDrumDlg dialog;
        dialog.Run(library, CDrumDlg::kTemplateId, record);
    };
    InstrumentLibraryDialog() = [](CInstLib& library, FileSpec& record) {
        CInstLibDlg dialog;
        dialog.Run(library, CInstLibDlg::kTemplateId, record);
    };
    SpacingDialog() = [](SpacingTable& table, CAllotLib* library) {
        CAllotDlg dialog(&table, library != nullptr);
        // With a library, Run handles its copy and file record; without one the dialog works on
        // the table alone.
        if (library) return dialog.Run(*library, CAllotDlg::kTemplateId, g_platform.libraryFiles.spacing);
        return dialog.RunModal(CAllotDlg::kTemplateId);
    };
    SymbolMapDialog() = [](CFontLib& library, FontMap* map) { return CFontLibDlg::EditMap(library, map); };
}
