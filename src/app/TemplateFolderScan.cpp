/*
 * Lists a folder on disk as tree items and gathers the template names found below it. One call
 * handles one folder: it reads the entries, then adds items and recurses with the same list and
 * counter. Both move on only at the root, so a nested folder's item carries the index of its
 * top-level folder.
 */
#include "app/TemplateFolderScan.h"

#include <string>
#include <vector>

#include "platform/FileNames.h"

void ScanTemplateFolder(CTreeCtrl* tree, HTREEITEM parent, const char* pattern, const char* folder, TemplateList* list,
                        std::int32_t* counter, const std::string& base) {
    if (!tree || !pattern || !*pattern || !list || !counter) return;
    const bool atRoot = parent == TVI_ROOT;
    // The search runs on the file system's separator; the entries keep the backslash.
    const std::string entryFolder = folder ? folder : "";
    std::string searchFolder = entryFolder;
    for (char& c : searchFolder)
        if (c == '\\') c = '/';
    const std::string search = base + "/" + (folder ? searchFolder + "/" : std::string()) + "*.*";
    FileFindData data;
    const HFIND find = FindFirstFile(search.c_str(), &data);
    if (find <= 0) return;
    // The entries are copied and the search is closed before the recursion, so searches do not
    // pile up however deep the folders go.
    std::vector<FileFindData> entries;
    do entries.push_back(data);
    while (FindNextFile(find, &data));
    FindClose(find);
    for (const FileFindData& e : entries) {
        const std::string name = e.cFileName;
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name.empty() || name[0] == '.') continue;
            if (atRoot && *counter >= kTemplateListCount) continue;
            const std::string path = folder ? entryFolder + "\\" + name : name;
            HTREEITEM item = tree->InsertItem(name.c_str(), parent, TVI_SORT);
            ScanTemplateFolder(tree, item, pattern, path.c_str(), list, counter, base);
            tree->SetItemData(item, DWORD_PTR(*counter));
            if (atRoot) {
                ++*counter;
                ++list;
            }
        } else if (folder && name.find(pattern) != std::string::npos) {
            // With the pattern .tpl, Trio.tpl in the folder Jazz is stored as Jazz\Trio. The
            // length includes the ending zero, which separates the texts.
            std::string entry = entryFolder + "\\" + name.substr(0, name.find(pattern));
            list->Append(entry.c_str(), std::uint32_t(entry.size() + 1));
        }
    }
}
