/*
 * Holds the one global theme and fills rectangles with its pictures. Load replaces both bitmaps
 * and the colour numbers, and copies the cell colours into g_draw for code that does not read the
 * theme. The fill functions push the caller's device context as the port, paint through the shared
 * artist and pop it again.
 */
#include "platform/Theme.h"

#include <string>

#include "framework/Globals.h"
#include "platform/Artist.h"
#include "platform/DrawGlobals.h"
#include "platform/FileNames.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"

Theme g_theme;

namespace {

// The variable is never read; its initializer registers the reset at program start.
[[maybe_unused]] const bool themeResetRegistered = fw::RegisterGlobalsReset(&ResetTheme);

// The named file of the program folder's "Themes" into the bitmap, else the default picture.
void loadBackground(CBitmap& bitmap, const char* name) {
    // Emptied first, so the validity test at the end speaks of the new file and not of the
    // previous picture.
    bitmap.DeleteObject();
    if (name && *name) {
        FileSpec folder;
        FileSpec::GetProgramFolder(folder);
        std::string path = folder.path;
        if (!path.empty() && path.back() != '/') path += '/';
        path += "Themes/";
        path += name;
        LoadBitmapFile(&bitmap, path.c_str());
    }
    if (!bitmap.IsValid()) bitmap.LoadBitmap(Theme::kDefaultBitmap);
}

}  // namespace

void Theme::Load(const char* panelName, const char* dockName, int cellBodyColor, int cellTextColor,
                 int menuBodyColor, int menuTextColor) {
    loadBackground(panelBitmap, panelName);
    loadBackground(dockBitmap, dockName);
    // Menus start with the cell colours; -1 keeps them, so cell 5 with menu -1 gives 5 for both.
    cellBody = menuBody = std::int16_t(cellBodyColor);
    cellText = menuText = std::int16_t(cellTextColor);
    if (menuBodyColor != -1) menuBody = std::int16_t(menuBodyColor);
    if (menuTextColor != -1) menuText = std::int16_t(menuTextColor);
    // The swatches and numeric panes of the lower layers paint in the cell colours.
    g_draw.themeColorA = std::uint16_t(cellBody);
    g_draw.themeColorB = std::uint16_t(cellText);
}

void FillPanelBackground(CDC* dc, const RECT& rect) {
    CArtist* a = GetArtist();
    if (!dc || !a) return;
    PushPort(dc);
    a->FillRectBackground(rect);
    PopPort();
}

void FillDockBackground(CDC* dc, const RECT& rect) {
    CArtist* a = GetArtist();
    if (!dc || !a || rect.right <= rect.left || rect.bottom <= rect.top) return;
    PushPort(dc);
    // Covers a dock bar painted before Load or after ResetTheme.
    if (!g_theme.dockBitmap.IsValid()) g_theme.dockBitmap.LoadBitmap(Theme::kDefaultBitmap);
    a->FillRectPattern(rect, g_theme.dockBitmap);
    PopPort();
}

void ResetTheme() {
    g_theme.panelBitmap.DeleteObject();
    g_theme.dockBitmap.DeleteObject();
    g_theme.cellBody = g_theme.cellText = g_theme.menuBody = g_theme.menuText = 0;
}
