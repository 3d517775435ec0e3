/*
 * Fills in and paints the About box from a version block. The VersionInfo held by the dialog is
 * searched by name, and the static text functions turn its values into the lines shown, with
 * fallbacks for missing ones. OnInitDialog sets the two text controls once, while the icon and the
 * patch number are drawn afresh on each paint. The background is painted separately, a white band
 * above a shaded one, with the height of the white band taken from a control of the template.
 */
#include "dialogs/AboutDlg.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/DC.h"
#include "framework/Input.h"
#include "framework/MusicFont.h"
#include "platform/Theory.h"

namespace {

// The program's own version block.
constexpr VersionInfo::Value kOwnBlock[] = {
    {"ProductName", "Zelmarin for Linux"},
    {"ProductVersion", "4.1.0"},
    {"FileVersion", "4,1,0,25"},
    {"LegalCopyright", "版权所有 (C) Harrowick。保留所有权利。"},
};

// These stand in for a value that is missing from the block or empty there; the two cases are not
// told apart.
constexpr const char* kDefaultName = "Zelmarin for Windows";
constexpr const char* kDefaultVersion = "4.1.0";
constexpr const char* kDefaultNotice = "版权所有 (C) Harrowick。保留所有权利。";
constexpr int kValueSize = 255;
// Where the patch number is drawn while Shift is held.
constexpr int kPatchX = 274, kPatchY = 122;
// The colour the background shades to at the bottom.
constexpr COLORREF kShadeEnd = RGB(128, 128, 200);

// An empty result means that the name was not found or its text is empty. Query is told 255 bytes,
// so at most 254 bytes of text come back with their terminator.
std::string Value(const VersionInfo& version, const char* name) {
    char buffer[kValueSize + 1] = {};
    if (!version.Query(name, buffer, kValueSize)) return {};
    return buffer;
}

// Whether the display shows at least 256 colours.
bool ManyColours(CDC* dc) {
    // The cap at 31 bounds the shift below whatever depth the device reports: 32 bits in one plane
    // count as 31 and pass, 8 bits give exactly 256 and pass, 4 bits give 16 and fail.
    const int bits = std::min(31, dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES));
    return (1LL << bits) >= 256;
}

}  // namespace

VersionInfo::VersionInfo() : values_(kOwnBlock), count_(int(std::size(kOwnBlock))) {}

// A count of zero or less drops the pointer, so IsEmpty and Query need to test only that. The
// values are not copied: the array must outlive this reader and its copies, including the one a
// dialog keeps.
VersionInfo::VersionInfo(const Value* values, int count) : values_(count > 0 ? values : nullptr), count_(count) {}

bool VersionInfo::Query(const char* name, char* buffer, int size) const {
    if (!values_ || size <= 0) return false;
    for (int i = 0; i < count_; ++i)
        if (std::strcmp(values_[i].name, name) == 0) {
            // One byte of size is kept for the terminator, so a longer text is cut and still
            // counts as found.
            const std::size_t n = std::min(std::strlen(values_[i].text), std::size_t(size - 1));
            std::memcpy(buffer, values_[i].text, n);
            buffer[n] = 0;
            return true;
        }
    return false;
}

CAboutDlg::CAboutDlg(const VersionInfo& version) : CDialog(kTemplateId), version_(version) {}

std::string CAboutDlg::ProductLine(const VersionInfo& version) {
    std::string name = Value(version, "ProductName");
    if (name.empty()) name = kDefaultName;
    std::string number = Value(version, "ProductVersion");
    if (number.empty()) number = kDefaultVersion;
    return name + " " + number;
}

std::string CAboutDlg::LegalNotice(const VersionInfo& version) {
    std::string notice = Value(version, "LegalCopyright");
    return notice.empty() ? kDefaultNotice : notice;
}

// With "4,1,0,25" the search stops just past the third comma and the result is "Patch 25". Fewer
// than three commas give an empty string, without the word "Patch".
std::string CAboutDlg::PatchText(const VersionInfo& version) {
    const std::string file = Value(version, "FileVersion");
    std::size_t at = 0;
    for (int commas = 0; commas < 3; ++commas) {
        at = file.find(',', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return "Patch " + file.substr(at);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CWnd* line = GetDlgItem(kProductLine);
    if (line) {
        line->SetWindowText(fw::FromUtf8(ProductLine(version_)).c_str());
        // A bold face of 8 points on the display.
        LOGFONT lf;
        if (CFont* font = line->GetFont()) font->GetLogFont(&lf);
        CClientDC screen(this);
        // A negative height asks for the character height rather than the cell height. At 96 dots
        // per inch, 96 * 8 / 72 gives 10, so the height is -10.
        lf.lfHeight = -(screen.GetDeviceCaps(LOGPIXELSY) * 8 / 72);
        lf.lfWeight = 700;
        // The font is a member because the control goes on drawing with it after this function has
        // returned.
        if (boldFont_.CreateFontIndirect(lf)) line->SetFont(&boldFont_);
    }
    if (CWnd* notice = GetDlgItem(kLegalNotice)) notice->SetWindowText(fw::FromUtf8(LegalNotice(version_)).c_str());
    return TRUE;
}

void CAboutDlg::OnPaint() {
    CPaintDC dc(this);
    // The program's icon: the treble clef of the music face, at the icon place's top left.
    if (CWnd* place = GetDlgItem(kIconPlace)) {
        RECT r;
        place->GetWindowRect(&r);
        // GetWindowRect gives screen coordinates, while the paint context draws in client ones.
        ScreenToClient(&r);
        LOGFONT lf;
        std::strncpy(lf.lfFaceName, fw::kMusicFaceName, sizeof lf.lfFaceName - 1);
        lf.lfHeight = -(r.bottom - r.top);
        CFont music;
        if (music.CreateFontIndirect(lf)) {
            CFont* old = dc.SelectObject(&music);
            dc.SetBkMode(TRANSPARENT);
            const char glyph = char(CTheory::GetClefGlyph(0));
            dc.TextOut(r.left + (r.right - r.left) / 3, r.top + (r.bottom - r.top) * 3 / 4, &glyph, 1);
            // The local font must be out of the context before it is destroyed at the end of this
            // block.
            dc.SelectObject(old);
        }
    }
    // A negative state means that the key is down. It is looked at only while painting, so
    // pressing Shift shows nothing until the window is painted again.
    if (fw::GetKeyState(VK_SHIFT) < 0) {
        const std::string patch = PatchText(version_);
        dc.SetBkMode(TRANSPARENT);
        dc.TextOut(kPatchX, kPatchY, patch.c_str(), int(patch.size()));
    }
}

BOOL CAboutDlg::OnEraseBkgnd(CDC* dc) {
    if (!ManyColours(dc)) return CDialog::OnEraseBkgnd(dc);
    RECT client;
    GetClientRect(&client);
    int whiteBottom = client.top;
    if (CWnd* area = GetDlgItem(kWhiteArea)) {
        RECT r;
        area->GetWindowRect(&r);
        ScreenToClient(&r);
        // Clamping keeps the white band inside the client area. Without the control the band has
        // no height and the shading starts at the top.
        whiteBottom = std::clamp<int>(r.bottom, client.top, client.bottom);
    }
    RECT white = client;
    white.bottom = whiteBottom;
    dc->FillSolidRect(&white, RGB(255, 255, 255));
    // One line at a time from white at the top of the shaded part to the end colour at the
    // bottom.
    const int lines = std::max(1, int(client.bottom - whiteBottom));
    for (int y = whiteBottom; y < client.bottom; ++y) {
        const int i = y - whiteBottom;
        // The first row is pure white and the last has exactly the end colour. With 101 rows, row
        // 50 has red 255 - 127 * 50 / 100 = 192 and blue 255 - 55 * 50 / 100 = 228. The lower
        // limit of 1 avoids a division by zero when there is a single row, which stays white.
        const auto mix = [&](int end) { return 255 + (end - 255) * i / std::max(1, lines - 1); };
        RECT row{client.left, y, client.right, y + 1};
        dc->FillSolidRect(&row, RGB(mix(GetRValue(kShadeEnd)), mix(GetGValue(kShadeEnd)), mix(GetBValue(kShadeEnd))));
    }
    return TRUE;
}
