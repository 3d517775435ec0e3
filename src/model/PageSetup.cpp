/*
 * Converts a score's paper and margins between twips and points, and keeps the chosen printer as
 * two memory blocks, a device mode and a device names block. PrinterSettings owns both; it takes
 * the first pair from the current PrinterSystem, and the dialog, selection and file paths make a
 * new block before they free the old one. A PrinterSystem replacement must therefore be set before
 * the settings that should start from it are constructed. Both stored forms of a device mode end
 * in RestoreDevMode, which matches it to a printer by name. For page defaults, the blocks go
 * through GetPrinterSetup to the device's capabilities and on into a CPageSetup.
 */
#include "model/PageSetup.h"

#include <algorithm>
#include <cstring>

#include "framework/Arith.h"
#include "framework/CodePage.h"
#include "framework/CommonDialogs.h"
#include "framework/DC.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "platform/ChunkStream.h"
#include "platform/Handles.h"
#include "platform/PortLayer.h"

// --- page setup -------------------------------------------------------------------------------

RECT CPageSetup::GetPaperRect() const { return {0, 0, GetPaperWidth(), GetPaperHeight()}; }

// Each edge is rounded to points by itself, so this rectangle's width can differ by a point from
// GetPrintableWidth, which rounds the difference once. With paper 12240 and side margins of 731
// twips, the edges are 37 and 612 - 37 = 575, a width of 538, while GetPrintableWidth gives (10778
// + 9) / 20 = 539.
RECT CPageSetup::GetMarginRect() const {
    return {PointsFromTwips(leftMargin), PointsFromTwips(topMargin),
            PointsFromTwips(paperWidth) - PointsFromTwips(rightMargin),
            PointsFromTwips(paperHeight) - PointsFromTwips(bottomMargin)};
}

// The RECT carries four margin widths, not the corners of a rectangle: right and bottom are
// distances inward from the paper's edges.
RECT CPageSetup::GetMarginsPoints() const {
    return {GetLeftMargin(), GetTopMargin(), GetRightMargin(), GetBottomMargin()};
}

void CPageSetup::Unscale(int percent) {
    // Both rectangles are taken before a member is written, since they are derived from the
    // members that the lines below replace.
    RECT paper = GetPaperRectTwips();
    RECT printable = GetMarginRectTwips();
    UnscaleRect(&paper, percent);
    UnscaleRect(&printable, percent);
    paperWidth = paper.right - paper.left;
    paperHeight = paper.bottom - paper.top;
    // The margins are the gaps between the two unscaled rectangles, so margins and printable area
    // still add up to the new paper size, however the edges were rounded.
    leftMargin = printable.left - paper.left;
    topMargin = printable.top - paper.top;
    rightMargin = paper.right - printable.right;
    bottomMargin = paper.bottom - printable.bottom;
}

// --- the framework's printing -----------------------------------------------------------------

namespace {

// Reads byte by byte, so the field needs no alignment and the host's byte order does not matter.
// The result is unsigned; callers cast it to int16_t where a field may be negative.
std::uint16_t GetSetupLE16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
void PutSetupLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
void PutLE32(std::uint8_t* p, std::uint32_t v) {
    PutSetupLE16(p, std::uint16_t(v));
    PutSetupLE16(p + 2, std::uint16_t(v >> 16));
}

// The device name a device mode holds (at most 31 bytes before its terminator).
std::string DevModeName(const std::uint8_t* devMode) {
    // The length is bounded by the 32-byte field, so a name stored without a terminator does not
    // run on into the fields after it.
    const auto* p = reinterpret_cast<const char*>(devMode + PrinterSettings::kDevName);
    return std::string(p, strnlen(p, PrinterSettings::kDevNameSize));
}

// The name a printer's own device mode carries: its name cut to the 31-byte field.
std::string ModeDeviceName(const std::string& device) {
    return device.substr(0, fw::FitBytes(device, PrinterSettings::kDevNameSize - 1));
}

// Adds nothing: the bodies of PrinterSystem's virtual methods are themselves the framework's
// printing, and this type only gives them an instance.
class FrameworkPrinting : public PrinterSystem {};

FrameworkPrinting& frameworkPrinting() {
    static FrameworkPrinting system;
    return system;
}

// Returns a reference to the pointer so that SetPrinterSystem can assign through it. Null means
// that the framework's printing is in use.
PrinterSystem*& currentPrinting() {
    static PrinterSystem* system = nullptr;
    return system;
}

// A device mode for a printer of the framework: portrait at the framework's resolution.
std::vector<std::uint8_t> NewDevMode(const std::string& device) {
    // The block starts zeroed, so the driver-extra size stays 0 and DevModeLength later gives
    // exactly 148 for it.
    std::vector<std::uint8_t> mode(PrinterSettings::kMinDevModeSize, 0);
    fw::CopyText(reinterpret_cast<char*>(mode.data()), PrinterSettings::kDevNameSize, device);
    PutSetupLE16(mode.data() + PrinterSettings::kSpecVersion, 0x0400);
    PutSetupLE16(mode.data() + PrinterSettings::kDevModeSize, std::uint16_t(PrinterSettings::kMinDevModeSize));
    // The mask names only the fields set here. Paper size is left out, so GetPrinterSetup reports
    // paper 0, the printer's own.
    PutLE32(mode.data() + PrinterSettings::kFields,
            PrinterSettings::DM_ORIENTATION | PrinterSettings::DM_PRINTQUALITY | PrinterSettings::DM_YRESOLUTION);
    PutSetupLE16(mode.data() + PrinterSettings::kOrientation, 1);
    PutSetupLE16(mode.data() + PrinterSettings::kPrintQuality, 600);
    PutSetupLE16(mode.data() + PrinterSettings::kYResolution, 600);
    return mode;
}

}  // namespace

bool PrinterSystem::GetDefaultPrinter(std::vector<std::uint8_t>* devMode, std::string* driver, std::string* device,
                                      std::string* port) {
    const std::vector<std::string> names = fw::PrinterNames();
    // Without a printer the outputs are left as the caller passed them.
    if (names.empty()) return false;
    *device = fw::FromUtf8(names.front());
    // The framework gives no driver or port name, so both strings in the device names come out
    // empty.
    driver->clear();
    port->clear();
    *devMode = NewDevMode(*device);
    return true;
}

bool PrinterSystem::EnumLocalPrinters(std::vector<InstalledPrinter>* printers) {
    printers->clear();
    for (const std::string& name : fw::PrinterNames()) {
        InstalledPrinter p;
        p.device = fw::FromUtf8(name);
        // FindPrinterDevNames compares a stored device mode with this cut name, because a device
        // mode cannot hold a longer one.
        p.modeDevice = ModeDeviceName(p.device);
        printers->push_back(p);
    }
    return true;
}

bool PrinterSystem::GetDeviceCaps(const PrinterSetup& setup, PrinterCaps* caps) {
    CPrinterDC dc;
    // A resolution of zero or less falls back to 600 dots per inch, the value NewDevMode writes.
    if (!dc.CreatePrinter(fw::ToUtf8(setup.device), setup.resolution > 0 ? setup.resolution : 600)) return false;
    caps->physicalWidth = dc.GetDeviceCaps(PHYSICALWIDTH);
    caps->physicalHeight = dc.GetDeviceCaps(PHYSICALHEIGHT);
    caps->physicalOffsetX = dc.GetDeviceCaps(PHYSICALOFFSETX);
    caps->physicalOffsetY = dc.GetDeviceCaps(PHYSICALOFFSETY);
    caps->horzRes = dc.GetDeviceCaps(HORZRES);
    caps->vertRes = dc.GetDeviceCaps(VERTRES);
    caps->logPixelsX = dc.GetDeviceCaps(LOGPIXELSX);
    caps->logPixelsY = dc.GetDeviceCaps(LOGPIXELSY);
    // The framework's printer pages are portrait: a landscape set-up turns the page.
    if (setup.orientation == 1) {
        // Every horizontal value changes place with its vertical partner, resolutions included, so
        // later conversions still divide pixels by the resolution of their own axis. A 5100 by
        // 6600 page becomes 6600 by 5100.
        std::swap(caps->physicalWidth, caps->physicalHeight);
        std::swap(caps->physicalOffsetX, caps->physicalOffsetY);
        std::swap(caps->horzRes, caps->vertRes);
        std::swap(caps->logPixelsX, caps->logPixelsY);
    }
    return true;
}

bool PrinterSystem::RunSetupDialog(std::vector<std::uint8_t>* devMode, std::string* device) {
    // A device mode that is too short counts as none: its fields are not read, and a chosen
    // printer then gets a new one.
    const bool haveMode = devMode->size() >= PrinterSettings::kMinDevModeSize;
    CPrintDialog dlg(TRUE);
    dlg.m_device = *device;
    if (dlg.m_device.empty() && haveMode) dlg.m_device = DevModeName(devMode->data());
    if (haveMode) {
        const std::uint8_t* p = devMode->data();
        const std::uint32_t fields = GetLE32(p + PrinterSettings::kFields);
        dlg.m_orientation =
            std::int16_t(GetSetupLE16(p + PrinterSettings::kOrientation)) == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE
                                                                                           : DMORIENT_PORTRAIT;
        // The paper code means something only when the field mask says it is set; otherwise the
        // dialog keeps its own initial value.
        if (fields & PrinterSettings::DM_PAPERSIZE) dlg.m_paperSize = std::int16_t(GetSetupLE16(p + PrinterSettings::kPaperSize));
    }
    // Taken after the fallback to the device mode's name, so confirming the dialog with the same
    // printer is not mistaken for a change that would discard its device mode.
    const std::string startDevice = dlg.m_device;
    const int startPaper = dlg.m_paperSize;
    if (dlg.DoModal() != IDOK) return false;

    // The printer: another one (or a first one) starts from a device mode of its own.
    const std::string chosen = dlg.m_device.empty() ? startDevice : dlg.m_device;
    if (!chosen.empty() && (chosen != startDevice || !haveMode)) {
        *devMode = NewDevMode(chosen);
        *device = chosen;
    }
    // Confirmed with no printer named and no usable device mode: there is nothing to write the
    // choices into.
    if (devMode->size() < PrinterSettings::kMinDevModeSize) return true;
    // The pointer is taken only now because the assignment above may have moved the vector's
    // bytes.
    std::uint8_t* p = devMode->data();
    std::uint32_t fields = GetLE32(p + PrinterSettings::kFields) | PrinterSettings::DM_ORIENTATION;
    PutSetupLE16(p + PrinterSettings::kOrientation,
            std::uint16_t(dlg.m_orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT));
    // The printer's own paper (0) leaves the device mode's paper as it was.
    if (dlg.m_paperSize > 0 && dlg.m_paperSize != startPaper) {
        fields |= PrinterSettings::DM_PAPERSIZE;
        PutSetupLE16(p + PrinterSettings::kPaperSize, std::uint16_t(dlg.m_paperSize));
    }
    PutLE32(p + PrinterSettings::kFields, fields);
    return true;
}

PrinterSystem& GetPrinterSystem() {
    PrinterSystem* s = currentPrinting();
    return s ? *s : frameworkPrinting();
}

// The system is stored as a plain pointer and never deleted here, so it must outlive its use. The
// result is null when the framework's printing was in place, and passing that back restores it.
PrinterSystem* SetPrinterSystem(PrinterSystem* system) {
    PrinterSystem* before = currentPrinting();
    currentPrinting() = system;
    return before;
}

HGLOBAL MakeDevNames(const std::string& driver, const std::string& device, const std::string& port) {
    // The 11 extra bytes are the 8-byte header and three terminators. For an empty driver, the
    // device "Laser" and an empty port, the size is 16 and the strings start at 8, 9 and 15.
    const std::uint32_t size = std::uint32_t(driver.size() + device.size() + port.size() + 11);
    HGLOBAL h = AllocHandle(size);
    if (!h) return 0;
    auto* p = static_cast<std::uint8_t*>(LockHandle(h));
    // Zeroing supplies the terminators, since the copies below write only the characters. The
    // offsets are 16-bit, so the names together must stay well under 64 KB.
    std::memset(p, 0, size);
    const auto driverAt = std::uint16_t(8);
    const auto deviceAt = std::uint16_t(driver.size() + 9);
    const auto portAt = std::uint16_t(driver.size() + device.size() + 10);
    PutSetupLE16(p, driverAt);
    PutSetupLE16(p + 2, deviceAt);
    PutSetupLE16(p + 4, portAt);
    PutSetupLE16(p + 6, 0);
    std::memcpy(p + driverAt, driver.data(), driver.size());
    std::memcpy(p + deviceAt, device.data(), device.size());
    std::memcpy(p + portAt, port.data(), port.size());
    UnlockHandle(h);
    return h;
}

// --- printer settings -----------------------------------------------------------------------

PrinterSettings::PrinterSettings() {
    std::vector<std::uint8_t> mode;
    std::string driver, device, port;
    // This flag says that the system named a printer, not that the blocks could be made; the
    // methods below test the handles themselves.
    hasPrinter = GetPrinterSystem().GetDefaultPrinter(&mode, &driver, &device, &port);
    if (!hasPrinter) return;
    devMode = AllocHandle(std::uint32_t(std::max<std::size_t>(mode.size(), 1)));
    if (devMode) {
        std::memcpy(LockHandle(devMode), mode.data(), mode.size());
        UnlockHandle(devMode);
    }
    devNames = MakeDevNames(driver, device, port);
}

// Both blocks belong to this object alone, which is why copying is deleted: a copy would free them
// a second time.
PrinterSettings::~PrinterSettings() {
    FreeHandle(devMode);
    FreeHandle(devNames);
}

std::uint32_t PrinterSettings::DevModeLength() const {
    if (!devMode) return 0;
    const std::uint32_t block = GetHandleSize(devMode);
    // Too short to be trusted for its size fields, so the whole block counts as its length.
    if (block < kMinDevModeSize) return block;
    const auto* p = static_cast<const std::uint8_t*>(DerefHandle(devMode));
    // Added in 32 bits, as two 16-bit sizes can exceed 65535 together. The cap below keeps readers
    // inside the block when the fields claim more than it holds.
    const std::uint32_t length = std::uint32_t(GetSetupLE16(p + kDevModeSize)) + GetSetupLE16(p + kDriverExtra);
    return std::min(length, block);
}

std::string PrinterSettings::GetDevNamesDevice() const {
    if (!devNames) return {};
    const std::uint32_t size = GetHandleSize(devNames);
    const auto* p = static_cast<const std::uint8_t*>(DerefHandle(devNames));
    if (!p || size < 8) return {};
    const std::uint16_t at = GetSetupLE16(p + 2);
    // The stored offset is checked against the block, and the scan below stops at its end, so a
    // missing terminator cannot lead past it.
    if (at >= size) return {};
    const auto* s = reinterpret_cast<const char*>(p + at);
    return std::string(s, strnlen(s, size - at));
}

PrinterSetup PrinterSettings::GetPrinterSetup() const {
    PrinterSetup setup;
    setup.device = GetDevNamesDevice();
    if (devMode && GetHandleSize(devMode) >= kMinDevModeSize) {
        const auto* p = static_cast<const std::uint8_t*>(DerefHandle(devMode));
        const std::uint32_t fields = GetLE32(p + kFields);
        // The device names come first because they can hold the full name, where the device mode's
        // field cuts a long one.
        if (setup.device.empty()) setup.device = DevModeName(p);
        // An unknown orientation (-1) is treated as portrait.
        setup.orientation = GetPrintOrientation() == 1 ? 1 : 0;
        if (fields & DM_PAPERSIZE) setup.paperSize = std::int16_t(GetSetupLE16(p + kPaperSize));
        const int quality = std::int16_t(GetSetupLE16(p + kPrintQuality));
        // Negative print qualities are the printing system's draft-to-high codes, not dots per
        // inch; for these the resolution stays at its default of 600.
        if ((fields & DM_PRINTQUALITY) && quality > 0) setup.resolution = quality;
    }
    return setup;
}

bool PrinterSettings::RunSetupDialog() {
    std::vector<std::uint8_t> mode;
    const std::uint32_t length = DevModeLength();
    if (length) {
        const auto* p = static_cast<const std::uint8_t*>(DerefHandle(devMode));
        // The dialog works on a copy, so cancelling it leaves both blocks as they were.
        mode.assign(p, p + length);
    }
    std::string device = GetDevNamesDevice();
    if (!GetPrinterSystem().RunSetupDialog(&mode, &device)) return false;
    if (!mode.empty()) {
        HGLOBAL h = AllocHandle(std::uint32_t(mode.size()));
        if (h) {
            std::memcpy(LockHandle(h), mode.data(), mode.size());
            UnlockHandle(h);
            // The old block is freed only once its successor is filled, so a failed allocation
            // keeps the previous device mode.
            FreeHandle(devMode);
            devMode = h;
        }
    }
    if (device != GetDevNamesDevice()) {
        if (HGLOBAL names = MakeDevNames("", device, "")) {
            FreeHandle(devNames);
            devNames = names;
        }
    }
    return true;
}

bool PrinterSettings::SelectDevice(const std::string& device) {
    if (device.empty()) return false;
    // Choosing the current printer again keeps its device mode, with the orientation and paper set
    // in it.
    if (hasPrinter && device == GetDevNamesDevice()) return true;
    const std::vector<std::uint8_t> mode = NewDevMode(device);
    HGLOBAL h = AllocHandle(std::uint32_t(mode.size()));
    HGLOBAL names = h ? MakeDevNames("", device, "") : 0;
    // Both blocks are needed before either old one is released, so a failure leaves the previous
    // printer wholly in place.
    if (!h || !names) {
        FreeHandle(h);
        return false;
    }
    std::memcpy(LockHandle(h), mode.data(), mode.size());
    UnlockHandle(h);
    FreeHandle(devMode);
    FreeHandle(devNames);
    devMode = h;
    devNames = names;
    hasPrinter = true;
    return true;
}

void PrinterSettings::GetPageDefaults(CPageSetup& setup) {
    PrinterCaps caps;
    const bool haveDC = hasPrinter && GetPrinterSystem().GetDeviceCaps(GetPrinterSetup(), &caps);
    if (!haveDC) {
        setup.SetPaperSizePoints(612, 792);
        setup.SetMarginsPoints(36, 36, 36, 36);
        return;
    }
    // Pixels become points at 72 to the inch: 5100 pixels at 600 per inch give 612.
    const int width = MulDiv(caps.physicalWidth, 72, caps.logPixelsX);
    const int height = MulDiv(caps.physicalHeight, 72, caps.logPixelsY);
    const int left = MulDiv(caps.physicalOffsetX, 72, caps.logPixelsX);
    const int top = MulDiv(caps.physicalOffsetY, 72, caps.logPixelsY);
    // The far margins are what remains after the offset and the printable area: 5100 - 150 - 4800
    // = 150 pixels, or 18 points.
    const int right = MulDiv(caps.physicalWidth - caps.physicalOffsetX - caps.horzRes, 72, caps.logPixelsX);
    const int bottom = MulDiv(caps.physicalHeight - caps.physicalOffsetY - caps.vertRes, 72, caps.logPixelsY);
    setup.SetPaperSizePoints(width, height);
    setup.SetMarginsPoints(left, top, right, bottom);
}

int PrinterSettings::GetPrintOrientation() const {
    if (!devMode || GetHandleSize(devMode) < kMinDevModeSize) return -1;
    const auto* p = static_cast<const std::uint8_t*>(DerefHandle(devMode));
    switch (std::int16_t(GetSetupLE16(p + kOrientation))) {
        case 1: return 0;
        case 2: return 1;
        default: return -1;
    }
}

void PrinterSettings::SetPrintOrientation(int orientation) {
    if (!devMode || GetHandleSize(devMode) < kMinDevModeSize) return;
    // The -1 that GetPrintOrientation gives for an unknown orientation is ignored, so its result
    // can be passed back without changing anything.
    if (orientation != 0 && orientation != 1) return;
    auto* p = static_cast<std::uint8_t*>(DerefHandle(devMode));
    PutSetupLE16(p + kOrientation, std::uint16_t(orientation == 0 ? 1 : 2));
}

bool PrinterSettings::IsLaserJetPrinter() const {
    if (!devMode || GetHandleSize(devMode) < kMinDevModeSize) return false;
    return DevModeName(static_cast<const std::uint8_t*>(DerefHandle(devMode))).find("HP LaserJet") != std::string::npos;
}

bool PrinterSettings::FindPrinterDevNames(const std::uint8_t* mode, HGLOBAL* names) {
    std::vector<InstalledPrinter> printers;
    if (!GetPrinterSystem().EnumLocalPrinters(&printers)) return false;
    const std::string wanted = DevModeName(mode);
    for (const InstalledPrinter& p : printers) {
        if (p.modeDevice != wanted) continue;
        // The block carries the device mode's own name rather than the printer's full one, so
        // RestoreDevMode finds the two equal the next time.
        const HGLOBAL h = MakeDevNames(p.driver, wanted, p.port);
        if (!h) return false;
        *names = h;
        return true;
    }
    return false;
}

int PrinterSettings::RestoreDevMode(const std::uint8_t* bytes, std::uint32_t len) {
    if (len < kMinDevModeSize) return -1;
    // A device mode whose own sizes run past its stored length is damaged: it would later be
    // written out with bytes it never had.
    if (std::uint32_t(GetSetupLE16(bytes + kDevModeSize)) + GetSetupLE16(bytes + kDriverExtra) > len) return kDamaged;
    HGLOBAL stored = AllocHandle(len);
    if (!stored) return -1;
    auto* p = static_cast<std::uint8_t*>(LockHandle(stored));
    // Without device names there is no current printer to compare with, so the stored mode is
    // dropped and reported as skipped.
    if (!p || !devNames) {
        FreeHandle(stored);
        return -1;
    }
    std::memcpy(p, bytes, len);
    UnlockHandle(stored);
    // Same printer: only the device mode is replaced, and the device names stay.
    if (DevModeName(p) == GetDevNamesDevice()) {
        FreeHandle(devMode);
        devMode = stored;
        return 0;
    }
    HGLOBAL names = 0;
    if (FindPrinterDevNames(p, &names)) {
        FreeHandle(devMode);
        FreeHandle(devNames);
        devMode = stored;
        devNames = names;
    } else {
        // No installed printer carries that name: the current settings stay, yet the result is 1,
        // as it is after a switch.
        FreeHandle(stored);
    }
    return 1;
}

int PrinterSettings::ReadPrinterChunk(CChunkStream& stream) {
    const std::uint32_t len = stream.BeginReadChunk(MakeChunkTag("PCPR"));
    int result = -1;
    if (len >= kMinDevModeSize) {
        std::vector<std::uint8_t> bytes(len);
        stream.ReadBytes(bytes.data(), len);
        result = RestoreDevMode(bytes.data(), len);
    }
    // Reached for a chunk that is too short as well, so the stream is left after the chunk whether
    // or not its bytes were used.
    stream.EndReadChunk();
    return result;
}

void PrinterSettings::WritePrinterChunk(CChunkStream& stream) const {
    const std::uint32_t length = DevModeLength();
    // Without a device mode no chunk is written. The device names are not stored either; reading
    // finds them again from the name in the device mode.
    if (!length) return;
    stream.BeginChunk(MakeChunkTag("PCPR"), -1);
    stream.WriteBytes(DerefHandle(devMode), length);
    stream.EndChunk(-1);
}

int PrinterSettings::ReadLegacyPrinterBlock(CFile& file) {
    std::uint8_t head[8];
    if (file.Read(head, 8) < 8) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    const std::uint32_t len = GetLE32(head + 4);
    const std::uint64_t size = file.GetLength();
    // The position is capped at the file's size, so the unsigned subtraction cannot wrap to a huge
    // remainder.
    const std::uint64_t left = size - std::min(size, file.GetPosition());
    // The length must lie inside the file, whatever the block is.
    if (len > left) AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    // A block with another tag, or one too short, is stepped over by its stated length, so reading
    // can go on after it.
    if (std::memcmp(head, "RPNT", 4) != 0 || len < kMinDevModeSize) {
        file.Seek(len, CFile::current);
        return -1;
    }
    std::vector<std::uint8_t> bytes(len);
    if (file.Read(bytes.data(), len) < len)
        AfxThrowFileException(CFileException::endOfFile, -1, file.GetFilePath().c_str());
    return RestoreDevMode(bytes.data(), len);
}
