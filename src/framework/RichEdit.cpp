// The rich-text control over QTextEdit (see RichEdit.h).
#include "framework/RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

#include "framework/CodePage.h"
#include "framework/Controls.h"
#include "framework/Fonts.h"
#include "framework/ForeignLeaks.h"
#include "framework/WindowImpl.h"

namespace fw {
namespace {

// Where a format keeps what the program set: the twips and the face name as given, so that
// they read back exactly whatever the screen and the font substitution make of them.
constexpr int kTwipsProperty = QTextFormat::UserProperty + 1;
constexpr int kFaceProperty = QTextFormat::UserProperty + 2;

// The pair "\r\n" has to go first: replacing the single '\r' before it would turn one line break
// into two. So "a\r\nb\rc" becomes three lines, not four. Null counts as empty text.
QString toQText(const char* text) {
    QString s = QString::fromStdString(ToUtf8(text ? text : ""));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// Each kind of break becomes a single '\r', one character for one document position, so text set
// as "a\r\nb" reads back as "a\rb".
std::string fromQText(QString s) {
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\r'));
    s.replace(QChar::LineSeparator, QLatin1Char('\r'));
    s.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return FromUtf8(s.toStdString());
}

// The Qt widget behind CRichEditCtrl. It does not wrap, so a paragraph stays on one line however
// long it is; the control's line methods rely on this by counting text blocks as lines.
class RichTextWidget : public QTextEdit {
public:
    RichTextWidget(QWidget* parent, bool multiLine) : QTextEdit(parent), multiLine(multiLine) {
        setAcceptRichText(false);
        setLineWrapMode(QTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameStyle(QFrame::NoFrame);
        setTabChangesFocus(false);
        // Without a document margin the text starts at the viewport's corner and the document's
        // size is that of the text alone, which Changed and GetWantedSize report.
        document()->setDocumentMargin(0);
        setViewportMargins(0, 0, 0, 0);
        QObject::connect(document(), &QTextDocument::contentsChanged, this, [this] { Changed(); });
    }

    bool frame = false;
    QColor frameColor;
    // Qt keeps setViewportMargins protected; this opens it to CRichEditCtrl::SetRect.
    void SetMargins(int l, int t, int r, int b) { setViewportMargins(l, t, r, b); }
    QRect formatRect;  // empty: the whole viewport
    std::function<void(const RECT&)> resizeListener;

    // Runs on every change of the document's contents. Asking for the size makes Qt lay the text
    // out, so without a listener it returns first. Fractions are rounded up so that nothing is cut
    // off: a width of 100.2 is reported as 101. The rectangle starts at 0,0 and tells a size, not
    // a place.
    void Changed() {
        if (!resizeListener) return;
        const QSizeF s = document()->size();
        RECT r{0, 0, LONG(std::ceil(s.width())), LONG(std::ceil(s.height()))};
        resizeListener(r);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // A single-line control keeps one line.
        if (!multiLine && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return;
        QTextEdit::keyPressEvent(e);
    }
    // Takes only the plain text of a paste or drop; anything without text is ignored. In a
    // single-line control "a\nb" arrives as "a b", since a newline would start a second paragraph.
    void insertFromMimeData(const QMimeData* source) override {
        if (!source || !source->hasText()) return;
        QString t = source->text();
        if (!multiLine) t.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // A paste is an undo step of its own.
        QTextCursor c = textCursor();
        c.beginEditBlock();
        c.insertText(t);
        c.endEditBlock();
    }
    // The frame is painted after the text, so it lies on top of it.
    void paintEvent(QPaintEvent* e) override {
        QTextEdit::paintEvent(e);
        if (!frame) return;
        QPainter p(viewport());
        p.setPen(frameColor);
        p.setBrush(Qt::NoBrush);
        // An outline one pixel wide reaches one pixel beyond the rectangle's width and height,
        // hence the -1: a viewport of 100 by 20 gets a rectangle of 99 by 19 and all four sides
        // stay visible.
        p.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }

private:
    bool multiLine;
};

// Gives null when there is no window, no implementation or a widget of another class. The
// control's methods test for that and then do nothing or return a neutral value, so they may be
// called before the control is created.
RichTextWidget* widgetOf(const CWnd* wnd) {
    return wnd && wnd->impl() ? dynamic_cast<RichTextWidget*>(wnd->impl()->widget.data()) : nullptr;
}

// The resolved family and the pixel size are what Qt draws with; the two user properties hold the
// values as given, for fromQFormat to return.
QTextCharFormat toQFormat(const CharFormat& f) {
    QTextCharFormat q;
    const std::string family = ResolvedFamily(ToUtf8(f.face).c_str());
    q.setFontFamilies(QStringList{QString::fromStdString(family)});
    // Pixel heights keep the size independent of the screen's resolution.
    q.setProperty(QTextFormat::FontPixelSize, std::max(1, CRichEditCtrl::TwipsToPixels(f.twips)));
    q.setProperty(kTwipsProperty, f.twips);
    q.setProperty(kFaceProperty, QString::fromStdString(ToUtf8(f.face)));
    // All three effects are written even when off, so merging this format into bold text takes the
    // bold away instead of leaving it.
    q.setFontWeight((f.effects & CharFormat::kBold) ? QFont::Bold : QFont::Normal);
    q.setFontItalic((f.effects & CharFormat::kItalic) != 0);
    q.setFontUnderline((f.effects & CharFormat::kUnderline) != 0);
    return q;
}

// Prefers the stored face and twips. Text formatted without toQFormat lacks them, and then Qt's
// own family and pixel size are used; where those are missing too, CharFormat's initial values
// stay.
CharFormat fromQFormat(const QTextCharFormat& q) {
    CharFormat f;
    if (q.hasProperty(kFaceProperty)) f.face = FromUtf8(q.property(kFaceProperty).toString().toStdString());
    else if (!q.fontFamilies().toStringList().isEmpty())
        f.face = FromUtf8(q.fontFamilies().toStringList().first().toStdString());
    if (q.hasProperty(kTwipsProperty)) f.twips = q.property(kTwipsProperty).toInt();
    else if (q.hasProperty(QTextFormat::FontPixelSize)) f.twips = CRichEditCtrl::PixelsToTwips(q.intProperty(QTextFormat::FontPixelSize));
    if (q.fontWeight() >= QFont::Bold) f.effects |= CharFormat::kBold;
    if (q.fontItalic()) f.effects |= CharFormat::kItalic;
    if (q.fontUnderline()) f.effects |= CharFormat::kUnderline;
    return f;
}

// Red is in the low byte: 0x00FF8040 gives red 64, green 128 and blue 255.
QColor toQColor(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

QWidget* CreateRichEditWidget(CWnd* wnd, DWORD style, QWidget* parent) {
    (void)wnd;
    auto* w = new RichTextWidget(parent, (style & ES_MULTILINE) != 0);
    // The alignment goes to the paragraph holding the cursor, here the only one of a new, empty
    // document.
    if (style & ES_CENTER) w->setAlignment(Qt::AlignHCenter);
    return w;
}

}  // namespace fw

BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("RichEdit20A", nullptr, style, rect, parent, id);
}

std::string CRichEditCtrl::GetText() const {
    // The raw text keeps non-breaking spaces, which toPlainText would turn into ordinary ones, and
    // leaves the paragraph separators for fromQText to convert.
    auto* w = fw::widgetOf(this);
    return w ? fw::fromQText(w->document()->toRawText()) : std::string();
}

void CRichEditCtrl::SetText(const char* text) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    QTextCursor c(w->document());
    c.select(QTextCursor::Document);
    // Read before the text is replaced, since the replacement moves the widget's cursor and could
    // change its current format. The new text thus takes the format in force at the caret, not
    // that of the text it replaces.
    const QTextCharFormat keep = w->currentCharFormat();
    fw::ForeignAllocations foreign;  // the text's shaping may ask the font library for a fallback face
    c.insertText(fw::toQText(text), keep);
    // After this, Undo cannot bring back the previous text. A resize listener has by then already
    // been called, from within the insertion.
    w->document()->clearUndoRedoStacks();
}

// Qt counts the separator that ends the last paragraph too, so an empty document has 1 character
// and length 0. Each break between paragraphs counts as one: "ab\rcd" has length 5.
int CRichEditCtrl::GetTextLength() const {
    auto* w = fw::widgetOf(this);
    return w ? std::max(0, w->document()->characterCount() - 1) : 0;
}

// A negative end means the end of the text, so (0, -1) selects everything. Both ends are brought
// into range because Qt refuses a position outside the document. The caret goes to end, even when
// it lies before start: (8, 3) puts the caret at 3, and GetSel then returns 3 and 8.
void CRichEditCtrl::SetSel(int start, int end) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    const int n = GetTextLength();
    if (end < 0 || end > n) end = n;
    start = std::clamp(start, 0, n);
    QTextCursor c = w->textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    w->setTextCursor(c);
}

void CRichEditCtrl::GetSel(int& start, int& end) const {
    start = end = 0;
    if (auto* w = fw::widgetOf(this)) {
        start = w->textCursor().selectionStart();
        end = w->textCursor().selectionEnd();
    }
}

void CRichEditCtrl::ReplaceSel(const char* text) {
    // The cursor is a copy, but its edits go to the document itself. Undo can take them back,
    // unlike those of SetText.
    if (auto* w = fw::widgetOf(this)) w->textCursor().insertText(fw::toQText(text));
}

fw::CharFormat CRichEditCtrl::GetCaretFormat() const {
    auto* w = fw::widgetOf(this);
    if (!w) return {};
    QTextCursor c = w->textCursor();
    if (c.hasSelection()) {
        QTextCursor first(w->document());
        // A cursor reports the format of the character before it, so it has to stand one past the
        // start: for a selection from 3 to 7, position 4 tells the format of character 3.
        first.setPosition(c.selectionStart() + 1);
        return fw::fromQFormat(first.charFormat());
    }
    // The widget's current format also covers a style chosen with nothing selected, which no
    // character in the document carries yet.
    return fw::fromQFormat(w->currentCharFormat());
}

fw::CharFormat CRichEditCtrl::GetFormatAt(int index) const {
    auto* w = fw::widgetOf(this);
    if (!w) return {};
    // What a cursor placed there reports (the character before it; at a paragraph's start that is
    // not empty, the one after), read from the document's fragments: placing a cursor would lay
    // out the text to find its x.
    const QTextDocument* doc = w->document();
    const int pos = std::clamp(index, 0, GetTextLength());
    const QTextBlock block = doc->findBlock(pos);
    // A block's length includes its separator, so more than 1 means it holds text. In "ab\rcd" the
    // second block starts at 3: index 3 looks at 'c' itself, index 2 at 'b' and index 5 at 'd'.
    const int at = pos == block.position() && block.length() > 1 ? pos : pos - 1;
    // Reached only for index 0 with an empty first paragraph, where there is no character to look
    // at.
    if (at < 0) return fw::fromQFormat(doc->firstBlock().charFormat());
    // This may be the block before: in "ab\r\rcd" index 3 is an empty paragraph, so the character
    // looked at is 2, the separator ending the first block. No fragment contains a separator, and
    // the loop below then finds nothing.
    const QTextBlock holder = doc->findBlock(at);
    for (QTextBlock::iterator it = holder.begin(); !it.atEnd(); ++it)
        if (const QTextFragment f = it.fragment(); f.contains(at)) return fw::fromQFormat(f.charFormat());
    // The paragraph's end: its separator carries the format the next paragraph starts with.
    return fw::fromQFormat(holder.next().isValid() ? holder.next().charFormat() : holder.charFormat());
}

void CRichEditCtrl::SetSelectionFormat(const fw::CharFormat& format) {
    // A merge leaves properties that toQFormat does not set as they were. With nothing selected,
    // the format applies to what is typed next.
    if (auto* w = fw::widgetOf(this)) w->mergeCurrentCharFormat(fw::toQFormat(format));
}

void CRichEditCtrl::SetSelectionEffects(unsigned mask, bool on) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    // Only the effects named in mask are put into the format, so a selection of mixed faces and
    // sizes keeps them, as well as the effects outside the mask.
    QTextCharFormat q;
    if (mask & fw::CharFormat::kBold) q.setFontWeight(on ? QFont::Bold : QFont::Normal);
    if (mask & fw::CharFormat::kItalic) q.setFontItalic(on);
    if (mask & fw::CharFormat::kUnderline) q.setFontUnderline(on);
    w->mergeCurrentCharFormat(q);
}

// Text with a format of its own keeps it; the default font reaches only text without one, and the
// first paragraph's own format is changed as well.
void CRichEditCtrl::SetDefaultFormat(const fw::CharFormat& format) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    const QTextCharFormat q = fw::toQFormat(format);
    QFont font = w->document()->defaultFont();
    font.setFamilies(q.fontFamilies().toStringList());
    font.setPixelSize(q.intProperty(QTextFormat::FontPixelSize));
    w->document()->setDefaultFont(font);
    QTextCursor c(w->document());
    c.movePosition(QTextCursor::Start);
    c.mergeBlockCharFormat(q);
    // In an empty document the current format is set too, because typing and SetText start from
    // it. With text present this is left out, as it would restyle a selection.
    if (w->document()->isEmpty()) w->setCurrentCharFormat(q);
}

void CRichEditCtrl::SetParagraphAlignment(int alignment) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    const Qt::Alignment a = alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
    // AlignAbsolute keeps left and right from being swapped in right-to-left text. Any alignment
    // value other than 1 or 2 gives left.
    w->setAlignment(a | Qt::AlignAbsolute);
}

int CRichEditCtrl::GetParagraphAlignment() const {
    auto* w = fw::widgetOf(this);
    if (!w) return 0;
    const Qt::Alignment a = w->alignment();
    return (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : 0;
}

POINT CRichEditCtrl::PosFromChar(int index) const {
    auto* w = fw::widgetOf(this);
    if (!w) return {};
    QTextCursor c(w->document());
    c.setPosition(std::clamp(index, 0, GetTextLength()));
    const QRect r = w->cursorRect(c);
    // The cursor rectangle is relative to the viewport, while callers count from the control's
    // corner. With margins of 10 left and 5 above, the viewport's point (2, 3) is returned as (12,
    // 8).
    const QPoint p = w->viewport()->mapTo(w, r.topLeft());
    return POINT{p.x(), p.y()};
}

// What PosFromChar's cursor rectangle is, worked out from the laid-out line alone: the block's
// place in the document, the line's top and the character's x in it, each rounded as the
// rectangle rounds them, less the scroll offsets. (Placing a cursor measured the line once more
// for the cursor's own x; the lyric window measures two characters for every syllable.) While an
// input method's text is open in a block the cursor's answer is taken, as it accounts for it.
std::vector<POINT> CRichEditCtrl::PosFromChars(const std::vector<int>& indices) const {
    std::vector<POINT> out;
    out.reserve(indices.size());
    auto* w = fw::widgetOf(this);
    if (!w) {
        // Callers still get one point for each index, in the same order.
        out.assign(indices.size(), POINT{});
        return out;
    }
    QTextDocument* document = w->document();
    QAbstractTextDocumentLayout* pages = document->documentLayout();
    const int length = GetTextLength();
    const QScrollBar* across = w->horizontalScrollBar();
    // In a right-to-left widget the scroll offset runs from the other end: with a maximum of 100
    // and a value of 30 the text is shifted by 70.
    const int dx = w->isRightToLeft() ? across->maximum() - across->value() : across->value();
    const int dy = w->verticalScrollBar()->value();
    for (int index : indices) {
        const int at = std::clamp(index, 0, length);
        const QTextBlock block = document->findBlock(at);
        if (!block.isValid() || !block.layout() || !block.layout()->preeditAreaText().isEmpty()) {
            out.push_back(PosFromChar(index));
            continue;
        }
        // The block's rectangle first: it lays the document out as far as the block.
        const QPointF origin = pages->blockBoundingRect(block).topLeft();
        const int relative = at - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(relative);
        // A position without a laid-out line falls back to the block's corner.
        const QPointF top = line.isValid() ? QPointF(origin.x() + line.cursorToX(relative), origin.y() + line.y()) : origin;
        const QPoint p = w->viewport()->mapTo(w, QPoint(qRound(top.x()) - dx, qRound(top.y()) - dy));
        out.push_back(POINT{p.x(), p.y()});
    }
    return out;
}

int CRichEditCtrl::CharFromPos(POINT client) const {
    auto* w = fw::widgetOf(this);
    if (!w) return 0;
    const QPoint p = w->viewport()->mapFrom(w, QPoint(int(client.x), int(client.y)));
    // The answer is the cursor position nearest the point, so the right half of a character gives
    // the position after it. A point outside the text gives a nearby valid position, not an error.
    return w->cursorForPosition(p).position();
}

int CRichEditCtrl::LineFromChar(int index) const {
    auto* w = fw::widgetOf(this);
    if (!w) return 0;
    return w->document()->findBlock(std::clamp(index, 0, GetTextLength())).blockNumber();
}

int CRichEditCtrl::GetLineCount() const {
    auto* w = fw::widgetOf(this);
    // An empty document still has one block, so 0 comes back only without a widget.
    return w ? w->document()->blockCount() : 0;
}

int CRichEditCtrl::LineIndex(int line) const {
    auto* w = fw::widgetOf(this);
    if (!w) return -1;
    const QTextBlock b = w->document()->findBlockByNumber(line);
    return b.isValid() ? b.position() : -1;
}

CRichEditCtrl::LineMetrics CRichEditCtrl::GetLineMetrics(int line) const {
    LineMetrics m;
    auto* w = fw::widgetOf(this);
    if (!w) return m;
    const QTextBlock b = w->document()->findBlockByNumber(line);
    // A block has no lines until the layout has reached it, and this method does not start one;
    // the metrics then come back as constructed. GetWantedSize lays out the whole document.
    if (!b.isValid() || !b.layout() || b.layout()->lineCount() == 0) return m;
    const QTextLine l = b.layout()->lineAt(0);
    // The natural width is that of the text itself, not of the room the line was given.
    m.width = int(std::ceil(l.naturalTextWidth()));
    m.ascent = int(std::ceil(l.ascent()));
    m.height = int(std::ceil(l.height()));
    return m;
}

RECT CRichEditCtrl::GetRect() const {
    auto* w = fw::widgetOf(this);
    if (!w) return {};
    QRect r = w->formatRect.isEmpty() ? w->rect() : w->formatRect;
    // QRect::right() is one less than left plus width, so the edges are added up here: left 10 and
    // width 90 give right 100, the same value SetRect was given.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CRichEditCtrl::SetRect(const RECT& rect) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    w->formatRect = QRect(int(rect.left), int(rect.top), int(rect.right - rect.left), int(rect.bottom - rect.top));
    const QRect all = w->rect();
    // The margins are the distances from the control's edges at its present size: in a control of
    // 200 by 50, the rectangle 10,5,190,45 gives margins of 10, 5, 10 and 5. They do not follow a
    // later resize, so the rectangle has to be set again then.
    w->SetMargins(std::max(0, int(rect.left)), std::max(0, int(rect.top)),
                          std::max(0, all.width() - int(rect.right)), std::max(0, all.height() - int(rect.bottom)));
}

SIZE CRichEditCtrl::GetWantedSize() const {
    auto* w = fw::widgetOf(this);
    if (!w) return {};
    const QSizeF s = w->document()->size();
    return SIZE{LONG(std::ceil(s.width())), LONG(std::ceil(s.height()))};
}

void CRichEditCtrl::SetRequestResize(std::function<void(const RECT&)> listener) {
    // Setting a listener does not call it; the first call comes with the next change. An empty
    // function ends the calls.
    if (auto* w = fw::widgetOf(this)) w->resizeListener = std::move(listener);
}

bool CRichEditCtrl::CanUndo() const {
    auto* w = fw::widgetOf(this);
    return w && w->document()->isUndoAvailable();
}
void CRichEditCtrl::Undo() {
    if (auto* w = fw::widgetOf(this)) w->undo();
}
void CRichEditCtrl::Redo() {
    if (auto* w = fw::widgetOf(this)) w->redo();
}
void CRichEditCtrl::Cut() {
    if (auto* w = fw::widgetOf(this)) w->cut();
}
void CRichEditCtrl::Copy() {
    if (auto* w = fw::widgetOf(this)) w->copy();
}
void CRichEditCtrl::Paste() {
    if (auto* w = fw::widgetOf(this)) w->paste();
}
void CRichEditCtrl::Clear() {
    // Removes only the selection, not the whole text, and leaves the clipboard alone.
    if (auto* w = fw::widgetOf(this)) w->textCursor().removeSelectedText();
}

bool CRichEditCtrl::CanPaste() {
    // The clipboard belongs to the application object and cannot be asked for without one.
    if (!QGuiApplication::instance()) return false;
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    return m && !m->formats().isEmpty();
}

void CRichEditCtrl::SetFrame(bool on, COLORREF color) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    w->frame = on;
    w->frameColor = fw::toQColor(color);
    // The frame appears or disappears with the next paint of the viewport, which this requests.
    w->viewport()->update();
}

void CRichEditCtrl::SetBackgroundColor(COLORREF color) {
    auto* w = fw::widgetOf(this);
    if (!w) return;
    QPalette p = w->palette();
    // Base is the palette role a text widget fills its background with; the other roles are kept
    // by changing a copy of the current palette.
    p.setColor(QPalette::Base, fw::toQColor(color));
    w->setPalette(p);
}
