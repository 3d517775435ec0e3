/*
 * Turns the text of a dialog's edit field into an integer within a range. The value is written
 * only after both checks pass, so a refused entry leaves the caller's number as it was.
 */
#include "framework/DialogData.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "framework/Dialog.h"
#include "framework/MessageBox.h"
#include "framework/StringTable.h"

namespace fw {

namespace {
constexpr unsigned kNotAnInteger = 61712, kIntegerOutOfRange = 61714;

void Refuse(CDialog& dialog, int id, const std::string& text) {
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
    if (CWnd* field = dialog.GetDlgItem(id)) dialog.GotoDlgCtrl(field);
}
}  // namespace

bool ReadIntField(CDialog& dialog, int id, int low, int high, int& value) {
    CString text;
    dialog.GetDlgItemText(id, text);
    const std::string s = text.c_str();
    std::size_t begin = s.find_first_not_of(" \t");
    std::size_t end = s.find_last_not_of(" \t");
    // Blanks around the number are dropped: " 42 " has begin 1 and end 2, giving "42".
    const std::string digits = begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
    char* stop = nullptr;
    errno = 0;
    const long long v = digits.empty() ? 0 : std::strtoll(digits.c_str(), &stop, 10);
    // The empty test comes first because stop is still null then; "12a" fails as stop rests on the
    // "a".
    if (digits.empty() || *stop != 0 || errno == ERANGE) {
        std::string message;
        LoadStringResource(kNotAnInteger, message);
        Refuse(dialog, id, message);
        return false;
    }
    // The comparison is made in long long, so 3000000000 is refused here instead of wrapping in
    // the cast below.
    if (v < low || v > high) {
        std::string message;
        LoadStringResource(kIntegerOutOfRange, message);
        for (const auto& [mark, number] : {std::pair{"%1", low}, std::pair{"%2", high}})
            if (const std::size_t at = message.find(mark); at != std::string::npos)
                message.replace(at, 2, std::to_string(number));
        Refuse(dialog, id, message);
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

}  // namespace fw
