/*
 * Moves a library between memory and its file and guards the changes made to its entries. Loading
 * gathers the entries and the font table in separate objects and installs them only once
 * everything has been read, after which the fonts are mapped back. Saving runs the other way:
 * fonts are mapped for the file, the whole image is built in memory, and only then is the disk
 * touched. Kinds hook into both paths through the header, item and font-mapping virtuals, so the
 * order in which these are called is part of their contract.
 */
#include "libraries/Library.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "framework/CodePage.h"
#include "framework/Exceptions.h"
#include "framework/File.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"
#include "platform/FileNames.h"
#include "platform/Handles.h"

namespace {
constexpr UINT kLibraryFolderString = 3500;
constexpr UINT kLibraryFilterString = 3501;
constexpr UINT kLibraryExtString = 3502;
constexpr UINT kWrongTypeMessage = 10011;
constexpr UINT kCannotSaveMessage = 3503;
constexpr int kCannotOpen = -43;
constexpr int kWrongType = 101;

std::string LibraryFolderName() {
    std::string folder;
    fw::LoadStringResource(kLibraryFolderString, folder);
    return folder;
}

// Tests by opening, so a file that exists but cannot be opened counts as absent and the search
// moves on.
bool Readable(const std::string& path) {
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary)) return false;
    file.Close();
    return true;
}
}  // namespace

CLibrary::CLibrary() : items(std::make_unique<CStdArray>()) {}
CLibrary::~CLibrary() = default;

CLibrary::CLibrary(const CLibrary& from) : modified(from.modified), version(from.version), tag(from.tag) {
    // The entries are cloned into storage of their own; a null clone is turned into the exception
    // that CloneOf reports as a null library.
    items.reset(from.items->Clone());
    if (!items) throw std::bad_alloc();
    if (from.fonts) {
        fonts = std::make_unique<CFontArray>();
        if (!from.fonts->CopyTo(fonts.get())) throw std::bad_alloc();
    }
}

CLibrary& CLibrary::operator=(const CLibrary& from) {
    if (this == &from) return *this;
    modified = from.modified;
    version = from.version;
    tag = from.tag;
    if (from.fonts) {
        if (!fonts) fonts = std::make_unique<CFontArray>();
        if (!from.fonts->CopyTo(fonts.get())) throw std::bad_alloc();
    }
    if (!from.items->CopyTo(items.get())) throw std::bad_alloc();
    return *this;
}

std::string CLibrary::FolderPath() { return UserDataPath(LibraryFolderName().c_str()) + '/'; }

std::string CLibrary::InstalledFolderPath() {
    FileSpec program;
    FileSpec::GetProgramFolder(program);
    // The empty result tells FindFile that there is no installed folder to fall back on.
    if (!program.path[0]) return {};
    std::string path = program.path;
    if (path.back() != '/') path += '/';
    return path + LibraryFolderName() + '/';
}

std::string CLibrary::FindFile(const char* name) {
    std::string file = name ? name : "";
    std::string ext;
    fw::LoadStringResource(kLibraryExtString, ext);
    if (!ext.empty()) file += "." + ext;
    const std::string user = FolderPath() + file;
    // A user's file hides the installed one of the same name. The installed path is returned
    // without a test, so a name found in neither folder shows up only when Load cannot open it.
    if (Readable(user)) return user;
    const std::string installed = InstalledFolderPath();
    return installed.empty() ? user : installed + file;
}

void CLibrary::Open(FileSpec& record, const char* name) {
    if (!name) return;
    const std::string path = FindFile(name);
    // The size test leaves room for the terminating NUL. A path that is too long leaves the record
    // untouched and loads nothing.
    if (path.empty() || path.size() >= sizeof record.path) return;
    fw::CopyText(record.name, sizeof record.name, name);
    fw::CopyText(record.path, sizeof record.path, path);
    if (!Load(record)) record.name[0] = 0;
}

bool CLibrary::Load(const FileSpec& record) {
    // While the file is read, `version` holds the file's number, so the reading hooks can tell
    // formats apart. Both ways out restore the kept value, and a later save writes the library's
    // own version.
    const std::uint16_t keptVersion = version;
    const std::uint32_t keptTag = tag;
    CFile file;
    try {
        if (!file.Open(record.path, CFile::modeRead | CFile::typeBinary)) ThrowErrorCode(kCannotOpen);
        std::uint8_t head[6];
        if (file.Read(head, sizeof head) < sizeof head) ThrowErrorCode(kWrongType);
        std::uint32_t fileTag;
        std::memcpy(&fileTag, head, 4);
        if (fileTag != tag) {
            std::string text;
            fw::LoadStringResource(kWrongTypeMessage, text);
            AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
            ThrowErrorCode(kWrongType);
        }
        // Assembled byte by byte, low byte first, so it does not depend on the machine: 10 00 in
        // hex gives 16.
        version = std::uint16_t(head[4] | head[5] << 8);
        // The entries go into an array of their own, so a refused or failed read leaves the
        // library's entries as they were.
        ReadHeader(file);
        std::unique_ptr<CStdArray> loaded = ReadItems(file);
        if (!AcceptsItems(*loaded)) ThrowErrorCode(kWrongType);
        std::unique_ptr<CFontArray> table;
        if (fonts) {
            // The font block is optional. Eight bytes are read to look for its tag, and on a match
            // the position goes back so that LoadRaw starts at the head of the block. When the
            // file ends here or something else follows, the library keeps the font table it had.
            std::uint8_t next[8];
            const UINT got = file.Read(next, sizeof next);
            if (got == sizeof next && std::memcmp(next, "FNTS", 4) == 0) {
                file.Seek(-std::int64_t(sizeof next), CFile::current);
                table = std::make_unique<CFontArray>();
                table->LoadRaw(file);
            }
        }
        // Nothing is taken before the whole file has been read.
        items = std::move(loaded);
        if (table) fonts = std::move(table);
        // The kind's header fields are taken before the fonts are mapped, so MapFonts sees the new
        // entries, table and header together.
        TakeHeader();
        MapFonts(false);
        file.Close();
    } catch (const CException&) {
        file.Abort();
        version = keptVersion;
        tag = keptTag;
        return false;
    }
    version = keptVersion;
    return true;
}

bool CLibrary::Save(FileSpec& record, bool askName) {
    const std::string folder = FolderPath();
    FileSpec::CreateFolder(folder.c_str());
    // All work is done on a copy, so a cancelled dialog or a failed write leaves the caller's
    // record as it was.
    FileSpec target = record;
    if (!target.name[0] || askName) {
        // The dialog starts in the user's library folder with the record's name proposed.
        fw::CopyText(target.path, sizeof target.path, folder);
        if (!FileSpec::AskSave(target, 0, kLibraryFilterString, kLibraryExtString)) return false;
    } else {
        // A file is written in the user's library folder, whichever folder it was read from.
        const std::string path = folder + target.name;
        if (path.size() >= sizeof target.path) return false;
        fw::CopyText(target.path, sizeof target.path, path);
    }
    // The whole file is made in memory and written beside the old one, which it replaces only
    // once it is whole: a save that fails leaves the old file as it was.
    std::vector<std::uint8_t> bytes;
    if (!MakeImage(bytes) || !fw::WriteFileAtomic(fw::ToUtf8(target.path),
                                                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
        std::string text;
        fw::LoadStringResource(kCannotSaveMessage, text);
        // Only the first "%s" is filled in with the path; a text without one is shown as it
        // stands.
        if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, target.path);
        AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
        return false;
    }
    modified = 0;
    record = target;
    return true;
}

bool CLibrary::MakeImage(std::vector<std::uint8_t>& bytes) {
    // Mapping for the save changes the live entries, not a copy. The opposite call after the try
    // block therefore runs on failure too; without it the library would go on working with
    // references meant for the file.
    MapFonts(true);
    CMemFile image;
    bool made = true;
    try {
        // The order must match what Load reads: header, entries, then the font table.
        WriteHeader(image);
        WriteItems(image);
        if (fonts) fonts->SaveRaw(image, Tag("FNTS"));
    } catch (const CException&) {
        made = false;
    } catch (const std::bad_alloc&) {
        made = false;
    }
    MapFonts(false);
    if (made) bytes = std::move(image.Data());
    return made;
}

bool CLibrary::Browse(FileSpec& record) {
    FileSpec chosen = record;
    fw::CopyText(chosen.path, sizeof chosen.path, FolderPath());
    if (!FileSpec::AskOpen(chosen, 0, kLibraryFilterString, kLibraryExtString)) return false;
    // The record takes the choice before the load, so it names the chosen file even when that file
    // is refused.
    record = chosen;
    return Load(record);
}

void CLibrary::WriteHeader(CFile& file) {
    std::uint8_t head[6];
    std::memcpy(head, &tag, 4);
    head[4] = std::uint8_t(version);
    head[5] = std::uint8_t(version >> 8);
    file.Write(head, sizeof head);
}

void CLibrary::WriteItems(CFile& file) { items->SaveRaw(file, Tag("ARRY")); }

std::unique_ptr<CStdArray> CLibrary::ReadItems(CFile& file) {
    auto loaded = std::make_unique<CStdArray>();
    // The kind's entry size is set before the block is read; AcceptsItems later compares the size
    // the loaded array ends up with.
    loaded->SetElemSize(items->GetElementSize());
    loaded->LoadRaw(file);
    return loaded;
}

// --- entries ------------------------------------------------------------------------------------

bool CLibrary::CopyItem(int index, void* buffer) {
    if (index < 0 || index >= items->GetCount() || !buffer) return false;
    items->CopyOut(index, buffer);
    return true;
}

void CLibrary::InsertItem(int index, const void* entry) {
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > items->GetCount()) return;
    // The entry may lie inside the array, which the insertion moves.
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(entry),
                                   static_cast<const std::uint8_t*>(entry) + items->ElemSize(entry));
    // A failed insertion changes nothing, so it does not mark the library.
    if (items->InsertAt(index, copy.data())) modified = 1;
}

void CLibrary::InsertEmptyItem(int index) {
    if (index < 0 || index > items->GetCount()) return;
    if (items->InsertEmpty(index)) modified = 1;
}

void CLibrary::RemoveItem(int index) {
    if (index < 0 || index >= items->GetCount()) return;
    items->RemoveAt(index);
    modified = 1;
}

void CLibrary::ReplaceItem(int index, const void* entry) {
    if (index < 0 || index >= items->GetCount()) return;
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(entry),
                                   static_cast<const std::uint8_t*>(entry) + items->ElemSize(entry));
    // The new entry goes in before the old one is removed, so running out of memory loses nothing.
    // Replacing entry 2 pushes the old one to 3, which is then removed; for that moment the array
    // holds one entry more.
    if (!items->InsertAt(index, copy.data())) return;
    items->RemoveAt(index + 1);
    modified = 1;
}

void CLibrary::RemoveAllItems() {
    items->RemoveAll();
    // Set even when there was nothing to remove.
    modified = 1;
}
