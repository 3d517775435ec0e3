/*
 * Edits one verse as running text and puts it on the notes. Load fetches the text and font runs
 * for the place in the number fields and fills the editor; Apply reads the editor back, cuts it
 * into runs and tokens, measures the tokens on screen and gives the document a task; Delete gives
 * it a task built from the place alone. The fields count from 1 and LyricPlace from 0, with
 * ReadPlace converting between them. UpdateControls fetches the score anew from document_ and sets
 * the buttons by it, so the actions end by calling it.
 */
#include "view/LyricWnd.h"

#include <algorithm>
#include <cstring>

#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/MessageBox.h"
#include "framework/Messages.h"
#include "framework/StringTable.h"
#include "framework/Window.h"
#include "model/Preferences.h"
#include "model/Score.h"
#include "model/ZelDoc.h"
#include "platform/FontMap.h"

namespace {

constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72};
// (UTF-8 here; the combo takes the code page.)
const char* const kStyles[] = {"常规", "粗体", "斜体", "粗斜体"};

// Without a font list the answer is false. Scan also takes this function as its test for a face.
bool JapaneseFace(int face) {
    const CFontList* list = GetFontList();
    return list && list->GetCharSet(face) == CFontList::kJapaneseCharSet;
}

// The run table of the editor's styled text (length word, text, count, runs).
std::vector<LyricRun> RunsOf(const std::vector<std::uint8_t>& styled) {
    std::vector<LyricRun> runs;
    // Data too short for its own length word gives no runs, and Apply then makes one run itself.
    if (styled.size() < 2) return runs;
    std::uint16_t length = 0;
    std::memcpy(&length, styled.data(), 2);
    // With 5 bytes of text the count sits at offset 7 and the first run at 9. Offsets can be odd,
    // hence memcpy rather than a cast pointer.
    std::size_t at = 2 + length;
    if (at + 2 > styled.size()) return runs;
    std::int16_t count = 0;
    std::memcpy(&count, styled.data() + at, 2);
    at += 2;
    // A run takes 8 bytes: the first character in 2, then the font. The second condition stops at
    // the last whole record if the count promises more, and a negative count gives no runs.
    for (int i = 0; i < count && at + 8 <= styled.size(); ++i, at += 8) {
        LyricRun r;
        std::int16_t first = 0;
        std::memcpy(&first, styled.data() + at, 2);
        r.first = first;
        std::memcpy(&r.font, styled.data() + at + 2, sizeof r.font);
        runs.push_back(r);
    }
    return runs;
}

}  // namespace

// ---- the editor ------------------------------------------------------------------------------

bool CLyricEdit::Init(const RECT& rect, CWnd* parent, UINT id) {
    lyricMode = 0;
    edgeMargin = 0;
    // ES_WANTRETURN lets Enter break the line here instead of pressing the dialog's default
    // button.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL;
    if (!Create(style, rect, parent, id)) return false;
    frameFlag = 0;
    resizable = 0;
    hitZone = kInside;
    return true;
}

// Naming CRichEditCtrl in these handlers steps over CTextEdit, the direct base, so its own
// handling of these messages does not run.
BOOL CLyricEdit::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    return CRichEditCtrl::OnSetCursor(wnd, hitTest, message);
}
void CLyricEdit::OnLButtonDown(UINT flags, POINT pt) { CRichEditCtrl::OnLButtonDown(flags, pt); }
void CLyricEdit::OnMouseMove(UINT flags, POINT pt) { CRichEditCtrl::OnMouseMove(flags, pt); }
void CLyricEdit::OnLButtonUp(UINT flags, POINT pt) { CRichEditCtrl::OnLButtonUp(flags, pt); }
void CLyricEdit::OnKeyDown(UINT vk, UINT repeat, UINT flags) { CRichEditCtrl::OnKeyDown(vk, repeat, flags); }
void CLyricEdit::OnChar(UINT ch, UINT repeat, UINT flags) {
    CRichEditCtrl::OnChar(ch, repeat, flags);
    // Called after the base has handled the character, so the listener sees the text with it
    // already in.
    if (onChange) onChange();
}

// ---- the window ------------------------------------------------------------------------------

CLyricWnd::CLyricWnd() = default;

CLyricWnd::~CLyricWnd() {
    // The editor is a child window, so its object goes while the parent window still exists.
    editor_.reset();
    if (IsWindow()) DestroyWindow();
}

bool CLyricWnd::Create(CFrameWnd* frame) {
    // editor_ is set in InitControls alone; if it is null here, the window was made but its editor
    // was not.
    return CDialog::Create(kTemplateId, frame) && editor_ != nullptr;
}

void CLyricWnd::InitControls() {
    // The editor takes the placeholder's place and id.
    RECT r{};
    // Read before the placeholder is destroyed, because the rectangle is gone afterwards.
    GetControlRect(kEditor, &r);
    if (CWnd* placeholder = GetDlgItem(kEditor)) placeholder->DestroyWindow();
    editor_ = std::make_unique<CLyricEdit>();
    if (!editor_->Init(r, this, kEditor)) {
        // A null editor_ is how the other methods know there is nothing to edit; they test it
        // before use.
        editor_.reset();
    } else {
        FontRef f = g_preferences.Font(4);
        if (f.size == 0) f.size = 12;
        editor_->SetSelectionFont(f);
        // The window owns the editor, so the captured pointer stays valid for as long as the
        // callback can run.
        editor_->onChange = [this] { UpdateControls(); };
    }
    FillFontCombo(kFontCombo);
    ClearCombo(kSizeCombo);
    for (int s : kSizes) AddComboString(kSizeCombo, std::to_string(s).c_str());
    ClearCombo(kStyleCombo);
    for (const char* s : kStyles) AddComboString(kStyleCombo, fw::FromUtf8(s).c_str());
    SetInt(kTrackField, track + 1);
    SetInt(kBarField, bar + 1);
    SetInt(kVoiceField, voice + 1);
    SetInt(kVerseField, verse + 1);
    SetCheck(kVerseNumberCheck, verseNumber != 0);
    SetCheck(kToSystemEnd, g_preferences.Byte(Preferences::kLyricsToEndOfSystem) != 0);
}

BOOL CLyricWnd::OnInitDialog() {
    const BOOL result = CStdDlg::OnInitDialog();
    // The boxes show the lyric font; the buttons follow the document (none yet).
    FontRef f = g_preferences.Font(4);
    SelectFontInCombo(kFontCombo, f.face);
    SelectSizeInCombo(kSizeCombo, f.size ? f.size : 12);
    // The low two bits of the style number the four entries of kStyles from 0 to 3; higher bits
    // are masked off.
    SelectStyleInCombo(kStyleCombo, f.style & 3);
    UpdateControls();
    return result;
}

bool CLyricWnd::IsVisible() const { return IsWindow() && IsWindowVisible(); }

void CLyricWnd::Show() {
    UpdateControls();
    ShowWindow(SW_SHOW);
    if (CZelDoc* doc = document_) {
        SetInt(kTrackField, doc->location.trackIndex + 1);
        SetInt(kBarField, doc->location.barIndex + 1);
        SetInt(kVoiceField, doc->location.voice + 1);
    }
    // Load takes its place from the fields, so they must be filled first.
    Load();
    // UpdateControls copies the caret's font to the boxes only while the editor has the focus, so
    // the focus comes before the last call.
    if (editor_) editor_->SetFocus();
    UpdateControls();
}

void CLyricWnd::Hide() {
    if (IsWindow()) ShowWindow(SW_HIDE);
}

void CLyricWnd::Toggle() {
    if (IsVisible()) Hide();
    else Show();
}

void CLyricWnd::SetDocument(CZelDoc* doc) {
    // A repeated call with the same document and score returns here and keeps the typed text. A
    // score other than the one held empties the editor even if the document is the same.
    if (doc == document_ && (!doc || doc->GetScore() == score_)) return;
    document_ = doc;
    score_ = doc ? doc->GetScore() : nullptr;
    if (editor_) editor_->SetAllText("");
    UpdateControls();
}

// Takes numbers counted from 1, unlike the members track, bar, voice and verse, which it leaves
// alone. It loads no text.
void CLyricWnd::SetPlace(int t, int b, int v, int vs) {
    SetInt(kTrackField, t);
    SetInt(kBarField, b);
    SetInt(kVoiceField, v);
    SetInt(kVerseField, vs);
    UpdateControls();
}

// A field showing 1 gives 0, and a field showing 0 gives -1, which the range tests in Apply and
// Delete refuse.
LyricPlace CLyricWnd::ReadPlace() {
    return LyricPlace{GetInt(kTrackField) - 1, GetInt(kBarField) - 1, GetInt(kVoiceField) - 1, GetInt(kVerseField) - 1};
}

void CLyricWnd::Remember(const LyricPlace& p) {
    track = p.track;
    bar = p.bar;
    voice = p.voice;
    verse = p.verse;
}

void CLyricWnd::UpdateControls() {
    // (While the fields are being filled they are read by nobody.)
    if (!IsWindow() || initialising) return;
    CScore* s = document_ ? document_->GetScore() : nullptr;
    score_ = s;
    // Without the focus test, a change in a number field would also reset the font boxes.
    if (s && editor_ && CWnd::GetFocus() == editor_.get()) {
        FontRef f;
        editor_->GetCaretFont(f);
        SelectFontInCombo(kFontCombo, f.face);
        SelectSizeInCombo(kSizeCombo, f.size);
        SelectStyleInCombo(kStyleCombo, f.style & 3);
    }
    EnableControl(kLoad, s != nullptr);
    const LyricPlace p = ReadPlace();
    // Voice and verse run from 0 to 7, so the fields accept 1 to 8. Testing s first keeps the
    // track and bar counts from being asked of a null score.
    const bool fits = s && p.track >= 0 && p.track < s->GetTrackCount() && p.bar >= 0 && p.bar < s->GetBarCount() &&
                      p.voice >= 0 && p.voice < 8 && p.verse >= 0 && p.verse < 8;
    EnableControl(kApply, fits);
    EnableControl(kDelete, fits);
}

void CLyricWnd::OnControl(int id) {
    // A notification arrives with the base added: 20012 becomes 12, the same as kApply sent
    // directly.
    if (id >= kControlBase) id -= kControlBase;
    switch (id) {
    case kClose: Hide(); break;
    case kLoad: Load(); break;
    case kApply: Apply(); break;
    case kDelete: Delete(); break;
    case kNonBreakingSpace:
    case kNonBreakingHyphen: InsertCharacter(id); break;
    case kVerseNumberCheck: verseNumber = GetCheck(kVerseNumberCheck) ? 1 : 0; break;
    case kToSystemEnd:
        // Flips the stored preference and then sets the box from it, so the two agree whatever the
        // box showed.
        g_preferences.SetByte(Preferences::kLyricsToEndOfSystem,
                              g_preferences.Byte(Preferences::kLyricsToEndOfSystem) ? 0 : 1);
        SetCheck(kToSystemEnd, g_preferences.Byte(Preferences::kLyricsToEndOfSystem) != 0);
        break;
    case kFontCombo:
    case kSizeCombo:
    case kStyleCombo:
        if (editor_) {
            FontRef f;
            // Starts from the caret's font and replaces just the part whose box was used; the
            // other two parts stay as they are at the caret.
            editor_->GetCaretFont(f);
            if (id == kFontCombo && GetComboSel(kFontCombo) >= 0) f.face = std::uint16_t(GetFontComboFace(kFontCombo));
            if (id == kSizeCombo && GetComboSel(kSizeCombo) >= 0) f.size = std::uint16_t(GetSizeComboValue(kSizeCombo));
            // Swaps the low two bits and keeps the rest: style 5 with choice 2 becomes 4 | 2 = 6.
            if (id == kStyleCombo) f.style = std::uint8_t((f.style & ~3) | GetStyleComboValue(kStyleCombo));
            editor_->SetSelectionFont(f);
            editor_->SetFocus();
        }
        break;
    default: break;
    }
    UpdateControls();
}

void CLyricWnd::OnEditChange(int) { UpdateControls(); }

void CLyricWnd::Load() {
    CScore* s = document_ ? document_->GetScore() : nullptr;
    if (!s || !editor_) return;
    const LyricPlace p = ReadPlace();
    Remember(p);
    std::vector<LyricRun> runs;
    bool number = false;
    const std::string text =
        lyricflow::LoadText(s, p, g_preferences.Byte(Preferences::kSkipTiedNotes) != 0,
                            g_preferences.Byte(Preferences::kLyricsToEndOfSystem) != 0, &runs, &number);
    editor_->SetAllText(text.c_str());
    if (!runs.empty()) {
        const int length = editor_->GetTextLength();
        for (const LyricRun& r : runs) {
            // A run is set from its first character to the end of the text, and the next one
            // overwrites the tail. With runs at 0 and 5 in 12 characters, 0 to 5 keeps the first
            // font and 5 to 12 gets the second. This needs the runs in rising order.
            editor_->SetSel(r.first, length);
            editor_->SetSelectionFont(r.font);
        }
        // Without runs the check box and verseNumber keep their setting.
        verseNumber = number ? 1 : 0;
        SetCheck(kVerseNumberCheck, number);
    }
    const int end = editor_->GetTextLength();
    editor_->SetSel(end, end);
    UpdateControls();
}

void CLyricWnd::Apply() {
    CZelDoc* doc = document_;
    CScore* s = doc ? doc->GetScore() : nullptr;
    if (!s || !editor_) return;
    UpdateControls();
    const LyricPlace p = ReadPlace();
    // The same test as the button's, repeated because Apply is public and can be called without
    // the button.
    if (p.track < 0 || p.track >= s->GetTrackCount() || p.bar < 0 || p.bar >= s->GetBarCount() || p.voice < 0 ||
        p.voice >= 8 || p.verse < 0 || p.verse >= 8)
        return;
    Remember(p);
    std::vector<std::uint8_t> styled;
    editor_->GetStyledText(styled, nullptr);
    const std::string text = editor_->GetText();
    std::vector<LyricRun> runs = RunsOf(styled);
    // From here on there is at least one run, so the tokens have a font even if the editor gave no
    // run table.
    if (runs.empty()) {
        LyricRun r;
        editor_->GetCaretFont(r.font);
        runs.push_back(r);
    }
    if (int(runs.size()) > lyricflow::kMaxRuns) {
        std::string message;
        fw::LoadStringResource(lyricflow::kTooManyRunsString, message);
        AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool japaneseText = false;
    // One Japanese face among the runs is enough to set this for the whole line.
    for (const LyricRun& r : runs) japaneseText = japaneseText || JapaneseFace(r.font.face);
    std::vector<LyricToken> tokens = lyricflow::Scan(text, runs, JapaneseFace);
    // A verse too long for one line record is refused before its syllables are measured.
    if (!lyricflow::LineFits(text, runs.size(), tokens.size())) {
        std::string message;
        fw::LoadStringResource(lyricflow::kTooLongString, message);
        AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Each token's width: from its first character to the character after it.
    std::vector<int> ends;
    // Two entries for a token: token k has its start at 2k and its end at 2k + 1, so one
    // PosFromChars call serves them all.
    ends.reserve(2 * tokens.size());
    for (const LyricToken& t : tokens) {
        ends.push_back(t.first);
        ends.push_back(t.end);
    }
    const std::vector<POINT> points = editor_->PosFromChars(ends);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        LyricToken& t = tokens[k];
        const POINT a = points[2 * k], b = points[2 * k + 1];
        // Both ends on one screen line: from x 40 to x 75 the width is 35.
        if (b.y == a.y) {
            t.width = std::max<int>(0, b.x - a.x);
        } else {
            // The token's end has wrapped to another line, where its x says nothing about the
            // width, so the editor's right edge stands in: a start at 180 in a client 220 wide
            // gives 40.
            RECT client{};
            editor_->GetClientRect(&client);
            t.width = std::max<int>(0, client.right - a.x);
        }
    }
    std::vector<std::uint8_t> line;
    if (!lyricflow::BuildLine(line, p, text, runs, tokens, japaneseText)) return;
    // Must come before the task is made, since runs is moved into it and is not to be read
    // afterwards.
    if (!runs.empty()) measuredFace = runs.back().font.face;
    lastTrack = std::uint16_t(p.track);
    auto* task = new CLyricWndTask(p, std::move(tokens), std::move(runs), std::move(line), verseNumber != 0,
                                   g_preferences.Byte(Preferences::kSkipTiedNotes) != 0);
    task->Attach(doc, lyricflow::kUndoNameString);
    doc->DoTask(task);
    UpdateControls();
}

void CLyricWnd::Delete() {
    CZelDoc* doc = document_;
    CScore* s = doc ? doc->GetScore() : nullptr;
    if (!s) return;
    const LyricPlace p = ReadPlace();
    if (p.track < 0 || p.track >= s->GetTrackCount() || p.bar < 0 || p.bar >= s->GetBarCount() || p.voice < 0 ||
        p.voice >= 8 || p.verse < 0 || p.verse >= 8)
        return;
    Remember(p);
    // The editor is not needed here and its text stays, so Apply can put the verse back.
    auto* task = new CLyricDeleteTask(p, g_preferences.Byte(Preferences::kLyricsToEndOfSystem) != 0);
    task->Attach(doc, lyricflow::kUndoNameString);
    doc->DoTask(task);
    UpdateControls();
}

void CLyricWnd::InsertCharacter(int id) {
    if (!editor_) return;
    // The no-break space and the en dash, as the code page holds them.
    const char* text = id == kNonBreakingSpace ? fw::kNoBreakSpace : fw::kEnDash;
    int start = 0, end = 0;
    editor_->GetSel(start, end);
    editor_->ReplaceSel(text);
    // The caret goes one character past the old start, however much was selected: a selection from
    // 4 to 9 leaves it at 5.
    editor_->SetSel(start + 1, start + 1);
    editor_->SetFocus();
}
