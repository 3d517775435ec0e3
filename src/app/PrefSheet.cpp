/*
 * Runs the preferences sheet and moves each setting between its page's controls and the bytes of
 * g_preferences. On opening, OnInitDialog calls the Fill method of the page's template, and OnOK
 * calls the matching Store method. Fonts, colours, the background and a browsed folder skip that
 * path and go into the record as soon as they are chosen. RunPreferencesSheet therefore copies the
 * record before the sheet opens and puts the copy back when the sheet ends without OK. What the
 * sheet remembers between runs, such as the last page and the chosen colour item, is kept in g_app
 * and is not undone by Cancel.
 */
#include "app/PrefSheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "app/AppGlobals.h"
#include "app/MainFrame.h"
#include "dialogs/ColorDlg.h"
#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/DC.h"
#include "framework/FileDialog.h"
#include "framework/StringTable.h"
#include "model/MidiChoosers.h"
#include "model/Preferences.h"
#include "platform/Artist.h"
#include "platform/FileNames.h"
#include "platform/FontMap.h"
#include "libraries/Library.h"
#include "platform/Port.h"
#include "platform/PortLayer.h"
#include "platform/StdDlgGlobals.h"
#include "platform/Theme.h"

namespace {

using P = Preferences;

// The buffers that read this edit are one char longer, for the terminating zero.
constexpr int kFolderChars = 260;      // the default folder's edit
constexpr int kLibraryComboChars = 259;
constexpr UINT kNoteNameStrings = 6430;
constexpr UINT kTextureStrings = 6433;  // three papers, then "Texture n"
constexpr UINT kBrowseTitle = 6437;
constexpr UINT kLibraryFolderString = 3500, kPrefLibraryExtString = 3502;

// The general page's check boxes that are one flag byte each.
struct CheckField {
    // The control's id on its page and the flag's byte offset in the preferences record.
    int control, offset;
};
// Both FillGeneral and StoreGeneral walk this table, so a row added here is shown and saved
// without further code.
constexpr CheckField kGeneralChecks[] = {
    {5, P::kDragChromatic}, {8, P::kSkipTiedNotes},      {9, P::kDoubleBar},         {10, P::kAdvanceCursor},
    {11, P::kAccidentalSticky}, {15, P::kRawHeads},      {16, P::kTransparentTablature}, {17, P::kNoRehearsalBox},
    {18, P::kAllPopupNames}, {19, P::kAutoSave},         {22, P::kCopyToFollowingTracks}, {23, P::kScorePortChooser},
};
// Control ids count per page: 5 and 8 stand here and in the general table for different flags, so
// an id means nothing without its page.
constexpr CheckField kPlaybackChecks[] = {{3, P::kThruFollow}, {4, P::kDragNote}, {5, P::kDragChord}, {8, P::kUseEngine}};

// The font of each button of the fonts page, by its place among the record's fonts.
constexpr int kFontOfButton[CPrefPage::kFontButtons] = {5, 9, 10, 8, 6, 11, 0, 3, 2, 1, 4, 12};
// The abbreviation font, 7, is the one missing from kFontOfButton. It has no button of its own and
// ChooseFontOf copies the track name font into it.
constexpr int kTrackNameFont = 6, kTrackAbbrFont = 7;

// The library kinds' type tags in the order of the page's combos.
constexpr std::uint32_t kLibraryTags[P::kLibraryCount] = {
    CLibrary::Tag("ZATL"), CLibrary::Tag("ZCSL"), CLibrary::Tag("ZDML"),
    CLibrary::Tag("ZELL"), CLibrary::Tag("ZLIL"), CLibrary::Tag("ZLGU"),
};

// The record's colour byte of a colour item of the colours page.
int ColorOffset(int item) {
    // Eight consecutive items map to eight consecutive voice colour bytes: kFirstColorItem + 2
    // gives kVoiceColors + 2.
    if (item >= CPrefPage::kFirstColorItem && item < CPrefPage::kFirstColorItem + 8)
        return P::kVoiceColors + item - CPrefPage::kFirstColorItem;
    switch (item) {
    case 12: return P::kInactiveItems;
    case 13: return P::kSelectedItems;
    case 14: return P::kMainWindow;
    case 15: return P::kCellBody;
    // Every item not named above lands here, so a new colour item needs its own case or it would
    // edit the cell text colour.
    default: return P::kCellText;
    }
}

std::string LoadString(UINT id) {
    std::string text;
    fw::LoadStringResource(id, text);
    return text;
}

// The result is empty when the program folder is unknown, and FilesWithExtension takes an empty
// folder as one with no files.
std::string ProgramSubfolder(const std::string& name) {
    FileSpec program;
    FileSpec::GetProgramFolder(program);
    if (!program.path[0]) return {};
    std::string path = program.path;
    if (path.back() != '/') path += '/';
    return path + name;
}

// The names of the files of a folder (code page) with the extension, without it, sorted.
std::vector<std::string> FilesWithExtension(const std::string& folder, const std::string& ext) {
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::error_code ec;
    // With the error code a missing or unreadable folder ends the loop instead of throwing; the
    // increment below takes the same code for the same reason.
    std::filesystem::directory_iterator it(fw::ToUtf8(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& p = it->path();
        std::string e = p.extension().string();
        // The extension comes with its dot, so fewer than two chars means that there is none or
        // only the dot. Otherwise the dot is cut off: ".bmp" becomes "bmp".
        if (e.size() < 2) continue;
        e.erase(0, 1);
        // The lengths must agree before std::equal runs, as it reads as many chars of ext as e
        // has. Case is ignored, so "BMP" matches "bmp".
        if (e.size() != ext.size() ||
            !std::equal(e.begin(), e.end(), ext.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            continue;
        names.push_back(fw::FromUtf8(p.stem().string()));
    }
    // A directory is read in no set order; sorting gives the combos a stable one.
    std::sort(names.begin(), names.end());
    return names;
}

// The kind (0-5) of a library file by its type tag; -1 when it cannot be read or names none.
int LibraryKindOf(const std::string& path) {
    // Reads eight bytes although the tag takes only the first four, so a file shorter than eight
    // bytes counts as no library.
    std::ifstream in(fw::ToUtf8(path), std::ios::binary);
    std::uint8_t head[8] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return -1;
    // The tag is put together with its first byte lowest, whatever the byte order of the machine.
    const std::uint32_t tag = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 | std::uint32_t(head[2]) << 16 |
                              std::uint32_t(head[3]) << 24;
    for (int k = 0; k < P::kLibraryCount; ++k)
        if (kLibraryTags[k] == tag) return k;
    return -1;
}

// A paper texture's look in a rectangle: the three plain papers, then eleven tinted weaves.
void PaintTexture(CDC* dc, const RECT& r, int texture) {
    static const COLORREF kPapers[3] = {RGB(255, 255, 255), RGB(250, 246, 232), RGB(214, 214, 214)};
    if (texture < 3) {
        dc->FillSolidRect(&r, kPapers[std::max(texture, 0)]);
        return;
    }
    // The weave number n counts from 0 and varies colours and spacing. Texture 13 gives n = 10:
    // base (224, 225, 174), thread (194, 191, 138) and a step of 3 + 10 % 3 = 4.
    const int n = texture - 3;
    const COLORREF base = RGB(236 - 6 * (n % 4), 230 - 5 * (n % 3), 214 - 4 * n);
    const COLORREF thread = RGB(206 - 6 * (n % 4), 196 - 5 * (n % 3), 178 - 4 * n);
    dc->FillSolidRect(&r, base);
    const int step = 3 + n % 3;
    // One-pixel threads run across at every step. The upright ones below stand twice as far apart
    // and start n % step pixels in; with n = 7 the step is 4, the first is at 3 and the next at
    // 11.
    for (int y = int(r.top); y < int(r.bottom); y += step) {
        const RECT line{r.left, y, r.right, std::min<LONG>(y + 1, r.bottom)};
        dc->FillSolidRect(&line, thread);
    }
    for (int x = int(r.left) + n % step; x < int(r.right); x += 2 * step) {
        const RECT line{x, r.top, std::min<LONG>(x + 1, r.right), r.bottom};
        dc->FillSolidRect(&line, thread);
    }
}

}  // namespace

// --- the score layout page's table ------------------------------------------------------------

const CPrefPage::LayoutField CPrefPage::kLayoutFields[20] = {
    {11, 0, 0, 1, 99},  {9, 1, 0, 1, 99},   {3, 2, 1, 1, 99},   {5, 3, 1, 1, 99},   {7, 4, 1, 1, 99},
    {25, 8, 3, 1, 99},  {27, 10, 3, 1, 32}, {31, 11, 3, 1, 8},  {29, 12, 3, 1, 8},  {33, 13, 3, 1, 8},
    {13, 17, 2, 1, 99}, {15, 18, 2, 1, 99}, {17, 19, 2, 1, 99}, {19, 20, 2, 1, 99}, {21, 22, 2, 1, 99},
    {23, 23, 2, 1, 99}, {39, 24, 2, 0, 8},  {41, 32, 2, 0, 8},  {37, 41, 3, 1, 8},  {35, 42, 3, 1, 8},
};

// Turns a number as the page shows it into the record's word. One shown unit is worth 120 in unit
// 1, 15 in unit 2 and 5 in unit 3; the multiplication comes first so that integer division loses
// nothing. Three shown in unit 2 is 3 * 120 / 8 = 45.
int CPrefPage::LayoutStored(int unit, int shown) {
    switch (unit) {
    case 1: return shown * 120;
    case 2: return shown * 120 / 8;
    case 3: return shown * 20 / 4;
    default: return shown;
    }
}

// The inverse of LayoutStored, exact for the values that one yields: 45 in unit 2 gives 45 * 8 /
// 120 = 3. A word between two steps is cut down, so 50 also shows as 3, and StoreLayout then
// writes 45.
int CPrefPage::LayoutShown(int unit, int stored) {
    switch (unit) {
    case 1: return stored / 120;
    case 2: return stored * 8 / 120;
    case 3: return stored * 4 / 20;
    default: return stored;
    }
}

// --- the page ---------------------------------------------------------------------------------

CPrefPage::CPrefPage(int pageIndex)
    : CPropertyPage(kTemplates[std::clamp(pageIndex, 0, kPages - 1)]), index(std::clamp(pageIndex, 0, kPages - 1)) {}

// Sets the sheet's help id to this page's template and fills the controls. The fonts page falls to
// the default, as its buttons show nothing from the record.
BOOL CPrefPage::OnInitDialog() {
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWindowContextHelpId(Template());
    switch (Template()) {
    case kGeneral: FillGeneral(); break;
    case kLayout: FillLayout(); break;
    case kLibraries: FillLibraries(); break;
    case kPlayback: FillPlayback(); break;
    case kDynamics: FillDynamics(); break;
    case kColors: FillColors(); break;
    default: break;
    }
    return TRUE;
}

BOOL CPrefPage::OnSetActive() {
    // RunPreferencesSheet opens the next sheet on the page noted here, whether this one ends in OK
    // or Cancel.
    g_app.prefLastPage = std::int16_t(index);
    return CPropertyPage::OnSetActive();
}

void CPrefPage::OnOK() {
    switch (Template()) {
    case kGeneral: StoreGeneral(); break;
    case kLayout: StoreLayout(); break;
    case kLibraries: StoreLibraries(); break;
    case kPlayback: StorePlayback(); break;
    case kDynamics: StoreDynamics(); break;
    case kColors: StoreColors(); break;
    default: break;  // the fonts are stored as they are chosen
    }
}

// Parses a whole edit as a 32-bit number with spaces allowed around it. " 12 " gives 12, "12a"
// fails, and a blank field counts as 0, which callers then clamp to their own lower limit. On
// failure *value is left as it was.
bool CPrefPage::ReadNumber(int control, int* value) const {
    char text[64] = {};
    GetDlgItemText(control, text, int(sizeof text));
    const char* p = text;
    while (*p == ' ') ++p;
    if (!*p) {
        *value = 0;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(p, &end, 10);
    while (end && *end == ' ') ++end;
    // Rejects, in turn, a number too long for long long, text with no digits, characters left
    // after the number, and a value that would not fit an int.
    if (errno != 0 || end == p || (end && *end) || n < INT32_MIN || n > INT32_MAX) return false;
    *value = int(n);
    return true;
}

// Returns the id of the first number field that ReadNumber cannot parse, or 0 when the page is in
// order. Range is not checked here, because the Store methods clamp.
int CPrefPage::UnreadableField() {
    int value = 0;
    switch (Template()) {
    case kGeneral:
        // The minutes count only while auto save is on; StoreGeneral ignores them under the same
        // condition.
        if (IsDlgButtonChecked(kAutoSave) && !ReadNumber(kSaveMinutes, &value)) return kSaveMinutes;
        return 0;
    case kLayout:
        for (const LayoutField& f : kLayoutFields)
            if (!ReadNumber(f.control, &value)) return f.control;
        return 0;
    case kDynamics:
        for (int i = 0; i < 16; ++i)
            if (!ReadNumber(kFirstVelocity + 2 * i, &value)) return kFirstVelocity + 2 * i;
        return ReadNumber(kVolumeController, &value) ? 0 : kVolumeController;
    default: return 0;
    }
}

// Fills a combo with the output entries and keeps their port numbers in outputPorts_ at the same
// indices. The Store methods turn the selection back into a port through that vector, so the combo
// must keep the order of insertion.
void CPrefPage::FillOutputs(int combo, int selected) {
    auto* box = static_cast<CComboBox*>(GetDlgItem(combo));
    if (!box) return;
    box->ResetContent();
    outputPorts_.clear();
    int chosen = -1;
    for (int i = 0; i < GetOutputEntryCount(); ++i) {
        char text[200] = {};
        const int port = GetOutputEntryName(i, text, sizeof text, true);
        box->AddString(text);
        outputPorts_.push_back(port);
        // If several entries have the same port, the first is selected. If none has it, chosen
        // stays -1 and the combo shows no selection.
        if (port == selected && chosen < 0) chosen = i;
    }
    box->SetCurSel(chosen);
}

// General page.

void CPrefPage::FillGeneral() {
    SendDlgItemMessage(kFolder, EM_LIMITTEXT, kFolderChars);
    SetDlgItemText(kFolder, g_preferences.Text(P::kDefaultFolder));
    for (const CheckField& c : kGeneralChecks) CheckDlgButton(c.control, g_preferences.Byte(c.offset) ? 1 : 0);
    // The device combo can be used only while this box is checked; OnCmdMsg keeps the two in step
    // after a click.
    const bool useDefault = g_preferences.Word(P::kUseDefaultDevice) != 0;
    CheckDlgButton(kUseDefaultDevice, useDefault ? 1 : 0);
    FillOutputs(kDefaultDevice, g_preferences.Word(P::kDefaultDevice));
    if (CWnd* combo = GetDlgItem(kDefaultDevice)) combo->EnableWindow(useDefault);
    // The three radio buttons have consecutive ids, so the record's 0 to 2 is added to the first.
    // The clamp keeps a stray byte from naming a control outside the group.
    CheckRadioButton(kMiddleC3, kMiddleC5, kMiddleC3 + std::clamp<int>(g_preferences.Byte(P::kMiddleC), 0, 2));
    SetDlgItemInt(kSaveMinutes, g_preferences.Byte(P::kSaveMinutes), FALSE);
    if (auto* names = static_cast<CComboBox*>(GetDlgItem(kNoteNames))) {
        for (UINT i = 0; i < 3; ++i) names->AddString(LoadString(kNoteNameStrings + i).c_str());
        names->SetCurSel(std::clamp<int>(g_preferences.Byte(P::kNoteNameType), 0, 2));
    }
}

void CPrefPage::StoreGeneral() {
    char folder[kFolderChars + 1] = {};
    GetDlgItemText(kFolder, folder, int(sizeof folder));
    g_preferences.SetText(P::kDefaultFolder, folder);
    for (const CheckField& c : kGeneralChecks) g_preferences.SetByte(c.offset, IsDlgButtonChecked(c.control) ? 1 : 0);
    g_preferences.SetWord(P::kUseDefaultDevice, IsDlgButtonChecked(kUseDefaultDevice) ? 1 : 0);
    if (auto* combo = static_cast<CComboBox*>(GetDlgItem(kDefaultDevice))) {
        const int sel = combo->GetCurSel();
        // With nothing selected the record keeps its port, so a device that is not in the list now
        // is not forgotten.
        if (sel >= 0 && sel < int(outputPorts_.size()))
            g_preferences.SetWord(P::kDefaultDevice, std::int16_t(outputPorts_[std::size_t(sel)]));
    }
    for (int c = kMiddleC3; c <= kMiddleC5; ++c)
        if (IsDlgButtonChecked(c)) {
            g_preferences.SetByte(P::kMiddleC, std::uint8_t(c - kMiddleC3));
            break;
        }
    // The minutes are written only with auto save on and a readable field, and are held to 1 to
    // 60: a blank field stores 1 and 90 stores 60. Otherwise the old value stays.
    int minutes = 0;
    if (IsDlgButtonChecked(kAutoSave) && ReadNumber(kSaveMinutes, &minutes))
        g_preferences.SetByte(P::kSaveMinutes, std::uint8_t(std::clamp(minutes, 1, 60)));
    if (auto* names = static_cast<CComboBox*>(GetDlgItem(kNoteNames)); names && names->GetCurSel() >= 0)
        g_preferences.SetByte(P::kNoteNameType, std::uint8_t(names->GetCurSel()));
}

// Offers the folder now in the edit, typed or stored, as the start. The choice goes into both the
// edit and the record, so that StoreGeneral later reads back the same text.
void CPrefPage::Browse() {
    char shown[kFolderChars + 1] = {};
    GetDlgItemText(kFolder, shown, int(sizeof shown));
    std::string folder = shown;
    if (!fw::ChooseFolder(LoadString(kBrowseTitle).c_str(), folder)) return;
    SetDlgItemText(kFolder, folder.c_str());
    g_preferences.SetText(P::kDefaultFolder, folder.c_str());
}

// Score layout page.

void CPrefPage::FillLayout() {
    for (const LayoutField& f : kLayoutFields) {
        // The up-down ranges by control, as the page shows them.
        int low = 0, high = 99;
        if (f.control <= 11) low = 1;
        else if (f.control >= 29 && f.control <= 37) low = 1, high = 8;
        else if (f.control == 27) low = 1, high = 32;
        else if (f.control == 39 || f.control == 41) high = 32;
        // The up-down control of a field has the id right after its edit, here and on the dynamics
        // page.
        SendDlgItemMessage(f.control + 1, UDM_SETRANGE32, WPARAM(low), LPARAM(high));
        // f.word counts 16-bit words from kEngraver, hence the doubling: word 10 lies 20 bytes in.
        SetDlgItemInt(f.control, UINT(LayoutShown(f.unit, g_preferences.Word(P::kEngraver + 2 * f.word))), TRUE);
    }
}

void CPrefPage::StoreLayout() {
    for (const LayoutField& f : kLayoutFields) {
        int shown = 0;
        // A field that cannot be read leaves its word unchanged.
        if (!ReadNumber(f.control, &shown)) continue;
        // The limits are in shown units, so the clamp must come before the conversion. In a unit 3
        // field with an upper limit of 99, 120 becomes 99 and is stored as 99 * 20 / 4 = 495.
        const int stored = LayoutStored(f.unit, std::clamp(shown, f.low, f.high));
        g_preferences.SetWord(P::kEngraver + 2 * f.word, std::int16_t(stored));
    }
}

// Fonts page.

void CPrefPage::ChooseFontOf(int button) {
    // The button id must lie within the font buttons, which OnCmdMsg checks before the call; there
    // is no check here.
    const int font = kFontOfButton[button - kFirstFontButton];
    FontRef ref = g_preferences.Font(font);
    CFontList* fonts = GetFontList();
    if (!fonts || !fonts->ChooseFont(&ref)) return;
    g_preferences.SetFont(font, ref);
    // Runs after every choice, whichever button was pressed, and so keeps the abbreviations in the
    // track names' font.
    g_preferences.SetFont(kTrackAbbrFont, g_preferences.Font(kTrackNameFont));
}

// Libraries page.

std::vector<std::vector<std::string>> ListLibraryFiles() {
    // One list per library kind, indexed like kLibraryTags. The kind comes from the tag inside the
    // file, since all kinds share one extension.
    std::vector<std::vector<std::string>> kinds(P::kLibraryCount);
    const std::string ext = LoadString(kPrefLibraryExtString);
    const std::string folderName = LoadString(kLibraryFolderString);
    // The user's folder must come first: the duplicate test below keeps the name that was met
    // first.
    const std::string folders[2] = {UserDataPath(folderName.c_str()), ProgramSubfolder(folderName)};
    for (const std::string& folder : folders)
        for (const std::string& name : FilesWithExtension(folder, ext)) {
            const int kind = LibraryKindOf(folder + "/" + name + "." + ext);
            if (kind < 0) continue;
            std::vector<std::string>& list = kinds[std::size_t(kind)];
            // A name in the user's folder hides the installed file of that name.
            if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
        }
    return kinds;
}

void CPrefPage::FillLibraries() {
    const std::vector<std::vector<std::string>> kinds = ListLibraryFiles();
    for (int k = 0; k < P::kLibraryCount; ++k) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(kFirstLibrary + k));
        if (!combo) continue;
        SendDlgItemMessage(kFirstLibrary + k, CB_LIMITTEXT, kLibraryComboChars);
        const char* current = g_preferences.Text(P::kLibraryNames + P::kTextSize * k);
        for (const std::string& name : kinds[std::size_t(k)]) combo->AddString(name.c_str());
        // With no file of this kind the recorded name becomes the only entry, so the page still
        // shows it and OK stores it again.
        if (combo->GetCount() == 0) combo->AddString(current);
        // The entry of the record's name itself, else the first that begins with it.
        int at = combo->FindStringExact(-1, current);
        // A name that SetText had to cut no longer equals its entry but still begins it, so the
        // prefix search finds it.
        if (at < 0) at = combo->FindString(0, current);
        // When both searches fail this clears the selection, and StoreLibraries then leaves the
        // recorded name alone.
        combo->SetCurSel(at);
    }
    CheckDlgButton(kLibraryAutoSave, g_preferences.Byte(P::kLibraryAutoSave) ? 1 : 0);
}

void CPrefPage::StoreLibraries() {
    for (int k = 0; k < P::kLibraryCount; ++k) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(kFirstLibrary + k));
        const int sel = combo ? combo->GetCurSel() : -1;
        if (sel < 0) continue;
        CString name;
        combo->GetLBText(sel, name);
        // SetText cuts the name to its field at a character's end.
        g_preferences.SetText(P::kLibraryNames + P::kTextSize * k, static_cast<const char*>(name));
    }
    g_preferences.SetByte(P::kLibraryAutoSave, IsDlgButtonChecked(kLibraryAutoSave) ? 1 : 0);
}

// Playback page.

void CPrefPage::FillPlayback() {
    for (const CheckField& c : kPlaybackChecks) CheckDlgButton(c.control, g_preferences.Byte(c.offset) ? 1 : 0);
    // One word holds both the switch and the port: a negative value means that sync is off.
    const int sync = g_preferences.Word(P::kSyncDevice);
    CheckDlgButton(kSyncOn, sync >= 0 ? 1 : 0);
    FillOutputs(kSyncDevice, sync);
}

void CPrefPage::StorePlayback() {
    for (const CheckField& c : kPlaybackChecks) g_preferences.SetByte(c.offset, IsDlgButtonChecked(c.control) ? 1 : 0);
    if (!IsDlgButtonChecked(kSyncOn)) {
        g_preferences.SetWord(P::kSyncDevice, -1);
        return;
    }
    auto* combo = static_cast<CComboBox*>(GetDlgItem(kSyncDevice));
    // With the box checked but no port selected the word is not touched, so a -1 from before stays
    // and sync remains off.
    const int sel = combo ? combo->GetCurSel() : -1;
    if (sel >= 0 && sel < int(outputPorts_.size()))
        g_preferences.SetWord(P::kSyncDevice, std::int16_t(outputPorts_[std::size_t(sel)]));
}

// Dynamics page.

void CPrefPage::FillDynamics() {
    // The factor 2 has two meanings in this loop: two control ids for each edit and its up-down
    // control, and two bytes for each velocity word.
    for (int i = 0; i < 16; ++i) {
        SendDlgItemMessage(kFirstVelocity + 2 * i + 1, UDM_SETRANGE32, 1, 127);
        SetDlgItemInt(kFirstVelocity + 2 * i, UINT(g_preferences.Word(P::kDynamicsVelocities + 2 * i)), TRUE);
    }
    SetDlgItemInt(kVolumeController, g_preferences.Byte(P::kVolumeCtrl), FALSE);
}

void CPrefPage::StoreDynamics() {
    for (int i = 0; i < 16; ++i) {
        int velocity = 0;
        // A blank field reads as 0 and is stored as 1, the lowest velocity allowed. An unreadable
        // one keeps the old velocity.
        if (ReadNumber(kFirstVelocity + 2 * i, &velocity))
            g_preferences.SetWord(P::kDynamicsVelocities + 2 * i, std::int16_t(std::clamp(velocity, 1, 127)));
    }
    int controller = 0;
    if (ReadNumber(kVolumeController, &controller))
        g_preferences.SetByte(P::kVolumeCtrl, std::uint8_t(std::clamp(controller, 0, 127)));
}

// Colours page.

std::vector<std::string> ListThemeFiles() { return FilesWithExtension(ProgramSubfolder("Themes"), "bmp"); }

void CPrefPage::FillColors() {
    if (auto* textures = static_cast<CComboBox*>(GetDlgItem(kTexture))) {
        for (UINT i = 0; i < 3; ++i) textures->AddString(LoadString(kTextureStrings + i).c_str());
        // This string is the format for snprintf, so it must hold exactly one integer conversion.
        // The numbers start at 1 after the three papers: list index 3 is texture 1.
        const std::string numbered = LoadString(kTextureStrings + 3);
        for (int n = 1; n <= kTextures - 3; ++n) {
            char text[64];
            std::snprintf(text, sizeof text, numbered.c_str(), n);
            textures->AddString(text);
        }
        const int texture = std::clamp<int>(g_preferences.Byte(P::kTexture), 0, kTextures - 1);
        textures->SetCurSel(texture);
        // OnDrawItem paints the preview from this index, not from the combo, so it has to follow
        // each change of selection.
        g_app.prefTextureIndex = std::int16_t(texture);
    }
    if (auto* backgrounds = static_cast<CComboBox*>(GetDlgItem(kBackground))) {
        // The extension is put back because the record keeps the bitmap's name with it, and the
        // exact search below compares whole names.
        for (const std::string& name : ListThemeFiles()) backgrounds->AddString((name + ".bmp").c_str());
        g_app.prefBackgroundIndex =
            std::int16_t(backgrounds->FindStringExact(-1, g_preferences.Text(P::kPanelBitmap)));
        backgrounds->SetCurSel(g_app.prefBackgroundIndex);
    }
    // The colour item is remembered from the last sheet; a value outside the radio group falls
    // back to the first item.
    if (g_app.prefColorItem < kFirstColorItem || g_app.prefColorItem > kLastColorItem) g_app.prefColorItem = kFirstColorItem;
    CheckRadioButton(kFirstColorItem, kLastColorItem, g_app.prefColorItem);
}

// Only the texture waits for OK. The colours and the background were stored when they were picked.
void CPrefPage::StoreColors() {
    auto* textures = static_cast<CComboBox*>(GetDlgItem(kTexture));
    const int texture = textures ? textures->GetCurSel() : -1;
    if (texture < 0) return;
    g_preferences.SetByte(P::kTexture, std::uint8_t(texture));
    g_ui.prefPagesTexture = std::uint8_t(texture);
}

void CPrefPage::EditChosenColor() {
    const int offset = ColorOffset(g_app.prefColorItem);
    // The colour dialog works on a local copy, so cancelling it leaves the record as it was.
    std::uint8_t color = g_preferences.Byte(offset);
    if (CColorDlg(&color, false).RunModal()) g_preferences.SetByte(offset, color);
}

// Puts the chosen picture on both the panel and the dock and applies the theme at once, while the
// sheet is still open. RunPreferencesSheet applies the theme again after a Cancel to take this
// back.
void CPrefPage::ChooseBackground() {
    auto* backgrounds = static_cast<CComboBox*>(GetDlgItem(kBackground));
    const int sel = backgrounds ? backgrounds->GetCurSel() : -1;
    g_app.prefBackgroundIndex = std::int16_t(sel);
    if (sel >= 0) {
        CString name;
        backgrounds->GetLBText(sel, name);
        g_preferences.SetText(P::kPanelBitmap, static_cast<const char*>(name));
        g_preferences.SetText(P::kDockBitmap, static_cast<const char*>(name));
        g_preferences.ApplyTheme();
    }
    if (CWnd* preview = GetDlgItem(kBackgroundPreview)) preview->Invalidate();
}

// Every test names the page as well as the control, because pages reuse ids. Whatever is not
// handled here goes on to the base class.
BOOL CPrefPage::OnCmdMsg(UINT id, int code) {
    const int control = int(id);
    const UINT page = Template();
    if (code == BN_CLICKED) {
        if (page == kGeneral && control == kBrowse) {
            Browse();
            return TRUE;
        }
        if (page == kGeneral && control == kUseDefaultDevice) {
            if (CWnd* combo = GetDlgItem(kDefaultDevice)) combo->EnableWindow(IsDlgButtonChecked(kUseDefaultDevice) != 0);
            return TRUE;
        }
        if (page == kFonts && control >= kFirstFontButton && control < kFirstFontButton + kFontButtons) {
            ChooseFontOf(control);
            return TRUE;
        }
        if (page == kColors && control >= kFirstColorItem && control <= kLastColorItem) {
            // Must be set before the swatch is invalidated, since OnDrawItem looks up the colour
            // through it.
            g_app.prefColorItem = std::int16_t(control);
            CheckRadioButton(kFirstColorItem, kLastColorItem, control);
            if (CWnd* swatch = GetDlgItem(kSwatch)) swatch->Invalidate();
            return TRUE;
        }
        if (page == kColors && control == kSwatch) {
            EditChosenColor();
            if (CWnd* swatch = GetDlgItem(kSwatch)) swatch->Invalidate();
            return TRUE;
        }
    }
    if (code == CBN_SELCHANGE && page == kColors && control == kTexture) {
        if (auto* textures = static_cast<CComboBox*>(GetDlgItem(kTexture))) g_app.prefTextureIndex = std::int16_t(textures->GetCurSel());
        if (CWnd* preview = GetDlgItem(kTexturePreview)) preview->Invalidate();
        return TRUE;
    }
    if (code == CBN_SELCHANGE && page == kColors && control == kBackground) {
        ChooseBackground();
        return TRUE;
    }
    return CPropertyPage::OnCmdMsg(id, code);
}

void CPrefPage::OnDrawItem(int id, DRAWITEMSTRUCT* dis) {
    if (!dis || !dis->hDC) return;
    CDC* dc = dis->hDC;
    const RECT r = dis->rcItem;
    // Makes the item's DC the current port for the artist. PopPort at the end must balance it, so
    // no branch in between may return early.
    PushPort(dc);
    CArtist* a = GetArtist();
    if (Template() == kColors && id == kSwatch && a) {
        a->SetColor(0);
        a->FrameRect(r);
        a->FillRectColor(RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, g_preferences.Byte(ColorOffset(g_app.prefColorItem)));
    } else if (Template() == kColors && (id == kTexturePreview || id == kBackgroundPreview)) {
        // DrawEdge takes a rectangle it may change, so it gets a copy. The sunken edge is two
        // pixels wide, which is the inset of the picture area below.
        RECT edge = r;
        dc->DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
        const RECT inside{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        if (id == kTexturePreview) {
            // The index is -1 when the combo has no selection; the clamp then shows the first
            // paper.
            PaintTexture(dc, inside, std::clamp<int>(g_app.prefTextureIndex, 0, kTextures - 1));
        } else {
            // White stays visible where the picture is smaller than the preview, or when nothing
            // is chosen or the file does not load.
            dc->FillSolidRect(&inside, RGB(255, 255, 255));
            auto* backgrounds = static_cast<CComboBox*>(GetDlgItem(kBackground));
            if (backgrounds && backgrounds->GetCurSel() >= 0) {
                CString name;
                backgrounds->GetLBText(backgrounds->GetCurSel(), name);
                CBitmap picture;
                if (LoadBitmapFile(&picture, (ProgramSubfolder("Themes") + "/" + static_cast<const char*>(name)).c_str())) {
                    CDC source;
                    source.CreateCompatibleDC(dc);
                    CBitmap* old = source.SelectObject(&picture);
                    const SIZE size = picture.GetSize();
                    // The picture is copied from its top left corner at its own size, never
                    // scaled; what exceeds the preview is cut off.
                    dc->BitBlt(int(inside.left), int(inside.top), std::min<int>(size.cx, int(inside.right - inside.left)),
                               std::min<int>(size.cy, int(inside.bottom - inside.top)), &source, 0, 0, SRCCOPY);
                    // A bitmap should not be deleted while it is selected into a DC, so the old
                    // one goes back before both objects are destroyed.
                    source.SelectObject(old);
                }
            }
        }
    } else if (Template() == kDynamics && id == kGlyphs && a) {
        // The mark of each velocity right of its up-down control.
        static constexpr int kGlyph[16] = {0x93, 0x92, 0x91, 0x90, 0x94, 0x99, 0x95, 0x96,
                                           0x97, 0x98, 0x9A, 0x9B, 0x9C, 0x9F, 0x9D, 0x9E};
        a->SetColor(0);
        a->SetMusicFont(24);
        for (int i = 0; i < 16; ++i) {
            CWnd* spin = GetDlgItem(kFirstVelocity + 2 * i + 1);
            if (!spin) continue;
            RECT s;
            // The window rectangle is in screen coordinates and has to be converted before it can
            // place a glyph on the page.
            spin->GetWindowRect(&s);
            ScreenToClient(&s);
            a->DrawGlyph(int(s.right) + 6, int(s.bottom) - 8, kGlyph[i]);
        }
    }
    PopPort();
}

// --- the sheet --------------------------------------------------------------------------------

bool RunPreferencesSheet() {
    // The sheet is given plain pointers, so the pages are owned here. Being declared before the
    // sheet, they are destroyed after it.
    std::vector<std::unique_ptr<CPrefPage>> pages;
    const int first = std::clamp<int>(g_app.prefLastPage, 0, CPrefPage::kPages - 1);
    CPropertySheet sheet(CPrefPage::kCaption, g_app.mainFrame, UINT(first));
    sheet.SetApplyButton(false);
    // Taken before the sheet runs, because several pages write to the record long before OK.
    auto saved = std::make_unique<Preferences>(g_preferences);
    for (int i = 0; i < CPrefPage::kPages; ++i) {
        pages.push_back(std::make_unique<CPrefPage>(i));
        sheet.AddPage(pages.back().get());
    }
    const bool ok = sheet.DoModal() == IDOK;
    if (!ok) {
        // Only the raw bytes are copied back, so PublishGlobals has to follow to bring the globals
        // into line with them.
        std::memcpy(g_preferences.bytes, saved->bytes, Preferences::kSize);
        g_preferences.PublishGlobals();
    }
    // The theme of the record as it stands now; a background chosen and then cancelled
    // leaves no trace on the bars.
    g_preferences.ApplyTheme();
    // Fonts chosen on the page sit only in the record until this call, which a Cancel skips.
    if (ok) g_preferences.MakeFontsCurrent();
    // Comes after ApplyTheme, so that the bars are refreshed with the final theme.
    if (g_app.mainFrame) g_app.mainFrame->RefreshBars();
    return ok;
}
