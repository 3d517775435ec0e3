/*
 * Shows the file and folder choosers through Qt and hands the chosen paths back in the program's
 * code page. DoModal and ChooseFolder first look at one process-wide script: while a Script object
 * lives, they record what was asked and take the next queued answer instead of opening a window.
 * Without a script, they act as if cancelled when blocking windows may not be shown. DoModal
 * leaves its result in chosen_, which the path, name, title and extension getters then split up.
 */
#include "framework/FileDialog.h"
#include "framework/UiHost.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStringList>
#include <QThread>

#include <cctype>
#include <deque>
#include <optional>

#include "framework/CodePage.h"
#include "framework/StringTable.h"
#include "framework/WindowImpl.h"

namespace {

// Each question takes one answer from the front of the queue; with none left, it counts as
// cancelled.
struct FileDialogScript {
    bool on = false;
    std::deque<std::optional<std::string>> answers;  // nullopt: cancel
    std::vector<fw::filedialogtest::Request> asked;
};

// The one shared instance, made at first use; Script fills it and the dialogs use it up.
FileDialogScript& fileDialogScript() {
    static FileDialogScript s;
    return s;
}

QString qs(const std::string& codePage) { return QString::fromStdString(fw::ToUtf8(codePage)); }

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

// "Name|*.a;*.b|Other|*.*||" -> {"Name (*.a *.b)", "Other (*.*)"}; a name that already shows
// its patterns in parentheses is kept as it is.
QStringList nameFilters(const std::string& filter) {
    // Splits at every bar, then reads the parts in pairs. The sample above gives six parts, the
    // last two empty; the empty name at index 4 ends the list. An empty filter gives one part and
    // so no pairs.
    QStringList out;
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= filter.size()) {
        std::size_t bar = filter.find('|', pos);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(pos, bar - pos));
        pos = bar + 1;
    }
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::string& name = parts[i];
        if (name.empty()) break;
        std::string patterns;
        // Qt separates the patterns within the parentheses by spaces, not semicolons.
        for (char c : parts[i + 1]) patterns += c == ';' ? ' ' : c;
        patterns = trimmed(patterns);
        std::string shown = "(" + patterns + ")";
        std::string n = trimmed(name);
        // With the pattern *.txt, the name "Text (*.txt)" already ends in the shown form and
        // stays, while "Text" becomes "Text (*.txt)".
        if (n.size() >= shown.size() && n.compare(n.size() - shown.size(), shown.size(), shown) == 0)
            out << qs(n);
        else
            out << qs(n + " " + shown);
    }
    return out;
}

// Cutting at the last slash keeps dots in folder names out of the extension checks: /a.b/plan
// gives plan, which has no extension.
std::string nameOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CFileDialog::CFileDialog(bool openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* /*parent*/)
    : open_(openFileDialog),
      defExt_(defExt ? defExt : ""),
      fileName_(fileName ? fileName : ""),
      filter_(filter ? filter : "") {
    m_ofn.Flags = flags;
    // Kept without its dot, since DoModal adds one itself: ".txt" and "txt" both end up as "txt".
    if (!defExt_.empty() && defExt_[0] == '.') defExt_.erase(0, 1);
}

// Refuses the root and the top-level folder usr in any letter case, while folders below usr pass.
// The path is judged by its text alone, without looking at the disk: /home/../USR/ comes down to
// the single part USR and is refused, and /usr/lib has two parts and is accepted.
bool fw::FolderSelectable(const std::string& folder) {
    // The path as its parts, "." dropped and ".." taking back the part before it.
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= folder.size()) {
        std::size_t slash = folder.find('/', pos);
        if (slash == std::string::npos) slash = folder.size();
        const std::string part = folder.substr(pos, slash - pos);
        if (part == "..") {
            // At the root there is nothing to take back, so a leading ".." is dropped, as the
            // system does with /.. itself.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    // A path that does not begin at the root passes unless it is empty.
    if (folder.empty() || folder[0] != '/') return !folder.empty();
    if (parts.empty()) return false;
    if (parts.size() > 1) return true;
    std::string name = parts[0];
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    return name != "usr";
}

namespace {

constexpr UINT kSelectString = 40105;  // the folder chooser's button

// The folder chooser's dialog: "Select" ends it with the folder shown (or the one selected in
// its list) unless that folder may not be chosen.
class FolderChooser : public QFileDialog {
public:
    FolderChooser(QWidget* parent, const QString& title, const QString& start) : QFileDialog(parent, title, start) {
        // Qt's own dialog is asked for, because the refusal in accept() relies on the dialog
        // staying open.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setOption(QFileDialog::ShowDirsOnly, true);
        setFileMode(QFileDialog::Directory);
        setAcceptMode(QFileDialog::AcceptOpen);
        std::string select;
        fw::LoadStringResource(kSelectString, select);
        setLabelText(QFileDialog::Accept, qs(select));
    }
    // Returning without calling the base class leaves the dialog open, so after the beep the user
    // can pick another folder.
    void accept() override {
        const QStringList chosen = selectedFiles();
        const QString candidate = chosen.isEmpty() ? directory().absolutePath() : chosen.front();
        // The check takes code-page text, so the path is converted back from Qt's UTF-8 first.
        if (!fw::FolderSelectable(fw::FromUtf8(candidate.toStdString()))) {
            QApplication::beep();
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

// folder is both the starting place and the result; it changes only when true is returned.
bool fw::ChooseFolder(const char* title, std::string& folder) {
    FileDialogScript& s = fileDialogScript();
    const std::string shownTitle = title ? title : "Choose folder";
    if (s.on) {
        fw::filedialogtest::Request r;
        r.open = true;
        r.folder = true;
        r.title = shownTitle;
        r.initialDir = folder;
        // Recorded before the answer is looked at, so a cancelled question is listed too.
        s.asked.push_back(r);
        if (s.answers.empty()) return false;
        std::optional<std::string> answer = s.answers.front();
        s.answers.pop_front();
        // A folder that may not be chosen leaves Select refused: the user can only cancel.
        if (!answer || answer->empty() || !FolderSelectable(*answer)) return false;
        folder = *answer;
        return true;
    }
    if (!fw::CanShowBlockingUi()) return false;
    FolderChooser dlg(QApplication::activeWindow(), qs(shownTitle), qs(folder));
    fw::ReleaseCaptureForModal(nullptr);
    if (dlg.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dlg.selectedFiles();
    const QString path = chosen.isEmpty() ? dlg.directory().absolutePath() : chosen.front();
    if (path.isEmpty()) return false;
    folder = fw::FromUtf8(path.toStdString());
    return true;
}

// Gives IDOK with chosen_ set, or IDCANCEL with chosen_ empty. Clearing it first keeps the getters
// from returning the path of an earlier run.
int CFileDialog::DoModal() {
    chosen_.clear();
    FileDialogScript& s = fileDialogScript();
    if (s.on) {
        fw::filedialogtest::Request r;
        r.open = open_;
        r.flags = m_ofn.Flags;
        // A null title or folder is recorded as an empty string, as a std::string cannot be built
        // from null.
        r.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
        r.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
        r.fileName = fileName_;
        r.filter = filter_;
        r.defExt = defExt_;
        s.asked.push_back(r);
        if (s.answers.empty()) return IDCANCEL;
        std::optional<std::string> answer = s.answers.front();
        s.answers.pop_front();
        if (!answer || answer->empty()) return IDCANCEL;
        chosen_ = *answer;
        // As the dialog does: a typed name without extension gets the default one.
        if (!defExt_.empty() && nameOf(chosen_).find('.') == std::string::npos) chosen_ += "." + defExt_;
        return IDOK;
    }
    if (!fw::CanShowBlockingUi()) return IDCANCEL;

    QFileDialog dlg(QApplication::activeWindow());
    if (m_ofn.lpstrTitle) dlg.setWindowTitle(qs(m_ofn.lpstrTitle));
    if (open_) {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        // Without OFN_FILEMUSTEXIST, the user may also type the name of a file that does not exist
        // yet.
        dlg.setFileMode((m_ofn.Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told not to, so the flag is passed on inverted.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(m_ofn.Flags & OFN_OVERWRITEPROMPT));
    }
    if (!defExt_.empty()) dlg.setDefaultSuffix(qs(defExt_));
    QStringList filters = nameFilters(filter_);
    // An empty list is not set, which leaves Qt's default of showing all files.
    if (!filters.isEmpty()) dlg.setNameFilters(filters);
    if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) dlg.setDirectory(qs(m_ofn.lpstrInitialDir));
    if (!fileName_.empty()) dlg.selectFile(qs(fileName_));
    fw::ReleaseCaptureForModal(nullptr);
    if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
    QStringList files = dlg.selectedFiles();
    if (files.isEmpty()) return IDCANCEL;
    chosen_ = fw::FromUtf8(files.first().toStdString());
    return IDOK;
}

CString CFileDialog::GetPathName() const { return CString(chosen_); }

CString CFileDialog::GetFileName() const { return CString(nameOf(chosen_)); }

// Only the last extension is cut off: /a/b.tar.gz gives b.tar, and GetFileExt gives gz.
CString CFileDialog::GetFileTitle() const {
    std::string name = nameOf(chosen_);
    std::size_t dot = name.find_last_of('.');
    return CString(dot == std::string::npos ? name : name.substr(0, dot));
}

CString CFileDialog::GetFileExt() const {
    std::string name = nameOf(chosen_);
    std::size_t dot = name.find_last_of('.');
    // The extension comes without its dot, and a name without a dot gives an empty string.
    return CString(dot == std::string::npos ? std::string() : name.substr(dot + 1));
}

namespace fw::filedialogtest {

// Starts from a clean state, so answers and questions of an earlier script do not carry over. The
// state is shared, so two Script objects must not overlap: the end of either one switches
// scripting off for both.
Script::Script() {
    fileDialogScript() = FileDialogScript{};
    fileDialogScript().on = true;
}

Script::~Script() { fileDialogScript() = FileDialogScript{}; }

// The path is used as given, so it must be in the program's code page; an empty one counts as a
// cancel.
void Script::Answer(const std::string& path) { fileDialogScript().answers.push_back(path); }
void Script::Cancel() { fileDialogScript().answers.push_back(std::nullopt); }
// Refers to the shared list itself: later dialogs add to it, and the end of the Script empties it,
// so copy what is needed beyond that.
const std::vector<Request>& Script::asked() const { return fileDialogScript().asked; }

}  // namespace fw::filedialogtest
