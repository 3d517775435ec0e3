#include "framework/Fonts.h"

#include "framework/App.h"

#include "framework/Arith.h"
#include "framework/CommonDialogs.h"
#include "framework/MessageBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <span>
#include <vector>


#include "framework/CodePage.h"
#include "framework/GdiImpl.h"
#include "framework/MusicFont.h"
#include "framework/DrawTest.h"
#include "framework/ForeignLeaks.h"

namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kSerif = "DejaVu Serif";
constexpr const char* kMono = "DejaVu Sans Mono";
constexpr const char* kChinese = "WenQuanYi Micro Hei";

// Faces of the older platform that the program names, and what draws them here.
struct Substitute {
    const char* name;  // UTF-8
    const char* family;
};
const Substitute kSubstitutes[] = {
    {"MS Sans Serif", kSans},     {"Microsoft Sans Serif", kSans}, {"MS Shell Dlg", kSans},
    {"MS Shell Dlg 2", kSans},    {"Arial", kSans},                {"Tahoma", kSans},
    {"Verdana", kSans},           {"System", kSans},               {"Helvetica", kSans},
    {"Marlett", kSans},           {"Symbol", kSans},               {"Wingdings", kSans},
    {"Times New Roman", kSerif},  {"Times", kSerif},               {"Georgia", kSerif},
    {"Book Antiqua", kSerif},     {"Garamond", kSerif},            {"Courier New", kMono},
    {"Courier", kMono},           {"Lucida Console", kMono},       {"宋体", kChinese},
    {"SimSun", kChinese},         {"新宋体", kChinese},            {"NSimSun", kChinese},
    {"黑体", kChinese},           {"SimHei", kChinese},            {"楷体", kChinese},
    {"楷体_GB2312", kChinese},    {"KaiTi", kChinese},             {"仿宋", kChinese},
    {"仿宋_GB2312", kChinese},    {"FangSong", kChinese},          {"微软雅黑", kChinese},
    {"Microsoft YaHei", kChinese},
};

const char* FindSubstitute(const std::string& utf8) {
    for (const auto& s : kSubstitutes)
        if (QString::fromUtf8(s.name).compare(QString::fromStdString(utf8), Qt::CaseInsensitive) == 0)
            return s.family;
    return nullptr;
}

bool Installed(const QString& family) { return QFontDatabase::hasFamily(family) && !fw::IsPrintOnlyFamily(family); }

constexpr double kMusicAverageWidth = 0.3;  // em: what a width request stretches against

}  // namespace

namespace fw {

void EnsureGraphics() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "zelmarin";
    static char* argv[] = {name, nullptr};
    {
        ForeignAllocations foreign;
        new QApplication(argc, argv);  // lives as long as the process
#if defined(__SANITIZE_ADDRESS__)
        // The font library loads its configuration with the first font lookup: here, while the
        // leak checker looks away.
        QFontDatabase::hasFamily(QString::fromUtf8(kSans));
#endif
    }
    InstallStandardDialogTranslation();
}

QString SubstituteFace(const std::string& utf8Name) {
    if (utf8Name.empty()) return QString::fromUtf8(kSans);
    QString name = QString::fromStdString(utf8Name);
    if (const char* fam = FindSubstitute(utf8Name)) return QString::fromUtf8(fam);
    if (Installed(name)) return name;
    return QString::fromUtf8(kSans);
}

std::string ResolvedFamily(const char* name) {
    EnsureGraphics();
    std::string utf8 = ToUtf8(name ? name : "");
    if (IsMusicFaceName(name ? name : "")) return "Bravura";
    return SubstituteFace(utf8).toStdString();
}

bool IsJapaneseFace(const char* name) {
    if (!name || !*name || IsMusicFaceName(name)) return false;
    EnsureGraphics();
    const QString family = SubstituteFace(ToUtf8(name));
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    return systems.contains(QFontDatabase::Japanese) && !systems.contains(QFontDatabase::SimplifiedChinese);
}

std::vector<FontFaceInfo> EnumFontFamilies(const char* name) {
    EnsureGraphics();
    std::vector<FontFaceInfo> out;
    auto add = [&](const std::string& cpName, WORD type) {
        FontFaceInfo info;
        info.name = cpName.substr(0, FitBytes(cpName, LF_FACESIZE - 1));
        info.fontType = type;
        CopyText(info.logFont.lfFaceName, LF_FACESIZE, info.name);
        info.logFont.lfCharSet = DEFAULT_CHARSET;
        info.logFont.lfWeight = FW_NORMAL;
        out.push_back(std::move(info));
    };
    if (name && *name) {
        std::string utf8 = ToUtf8(name);
        if (IsMusicFaceName(name)) {
            if (MusicFontAvailable()) add(name, TRUETYPE_FONTTYPE);
        } else if (const char* fam = FindSubstitute(utf8)) {
            if (Installed(QString::fromUtf8(fam))) add(name, TRUETYPE_FONTTYPE);
        } else if (Installed(QString::fromStdString(utf8))) {
            add(name, TRUETYPE_FONTTYPE);
        }
        return out;
    }
    const QStringList families = QFontDatabase::families();
    for (const QString& fam : families) {
        if (QFontDatabase::isPrivateFamily(fam) || IsPrintOnlyFamily(fam)) continue;
        WORD type = QFontDatabase::isSmoothlyScalable(fam) ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        add(FromUtf8(fam.toStdString()), type);
    }
    return out;
}

}  // namespace fw

ResolvedFont ResolveFont(const LOGFONT& lf) {
    fw::EnsureGraphics();
    ResolvedFont f;
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    f.face = face;
    f.bold = lf.lfWeight >= 600;
    f.italic = lf.lfItalic != 0;
    f.underline = lf.lfUnderline != 0;
    f.escapement = lf.lfEscapement;
    f.music = fw::IsMusicFaceName(face);
    if (f.music) {
        f.charset = SYMBOL_CHARSET;
        if (lf.lfHeight < 0)
            f.em = -lf.lfHeight;
        else if (lf.lfHeight > 0)
            f.em = lf.lfHeight / 1.25;
        else
            f.em = 16;
        if (lf.lfWidth > 0 && f.em > 0) f.xscale = lf.lfWidth / (kMusicAverageWidth * f.em);
        return f;
    }
    QString family = fw::SubstituteFace(fw::ToUtf8(face));
    f.charset = family == QLatin1String(kChinese) ? GB2312_CHARSET : ANSI_CHARSET;
    QFont q;
    q.setFamilies({family, QString::fromUtf8(kChinese)});
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::PreferAntialias);
    double em = 16;
    if (lf.lfHeight < 0) {
        em = -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        q.setPixelSize(100);
        fw::ForeignAllocations foreign;
        QFontMetricsF fm(q);
        double cell = fm.ascent() + fm.descent();
        em = cell > 0 ? lf.lfHeight * 100.0 / cell : lf.lfHeight;
    }
    f.em = std::max(1.0, std::round(em));
    q.setPixelSize(int(f.em));
    if (lf.lfWidth > 0) {
        fw::ForeignAllocations foreign;
        QFontMetricsF fm(q);
        double avg = fm.averageCharWidth();
        if (avg > 0) {
            int stretch = int(std::lround(100.0 * lf.lfWidth / avg));
            q.setStretch(std::clamp(stretch, 1, 4000));
            f.xscale = lf.lfWidth / avg;
        }
    }
    f.qfont = q;
    return f;
}

TEXTMETRIC FontTextMetrics(const ResolvedFont& f) {
    TEXTMETRIC tm;
    tm.tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
    tm.tmItalic = f.italic;
    tm.tmUnderlined = f.underline;
    tm.tmCharSet = BYTE(f.charset);
    if (f.music) {
        tm.tmAscent = LONG(std::lround(f.em));
        tm.tmDescent = LONG(std::lround(f.em / 4));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmInternalLeading = tm.tmHeight - LONG(std::lround(f.em));
        tm.tmAveCharWidth = std::max<LONG>(1, LONG(std::lround(kMusicAverageWidth * f.em * f.xscale)));
        tm.tmMaxCharWidth = LONG(std::lround(2.5 * f.em * f.xscale));
        return tm;
    }
    fw::ForeignAllocations foreign;
    QFontMetricsF fm(f.qfont);
    tm.tmAscent = LONG(std::ceil(fm.ascent() - 0.01));
    tm.tmDescent = LONG(std::ceil(fm.descent() - 0.01));
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(f.em)));
    tm.tmExternalLeading = std::max<LONG>(0, LONG(std::lround(fm.leading())));
    tm.tmAveCharWidth = LONG(std::lround(fm.averageCharWidth()));
    tm.tmMaxCharWidth = LONG(std::lround(fm.maxWidth()));
    return tm;
}

namespace {
QString CodePageToQString(const char* text, int length) {
    return QString::fromStdString(fw::ToUtf8(std::string_view(text, std::size_t(std::max(0, length)))));
}
}  // namespace

int FontCharWidth(const ResolvedFont& f, unsigned code) {
    if (f.music) return int(std::lround(fw::music::Advance(int(code & 0xFF), f.em, f.xscale)));
    char buf[3] = {};
    int n = 1;
    if (code > 0xFF) {
        buf[0] = char(code >> 8);
        buf[1] = char(code & 0xFF);
        n = 2;
    } else {
        buf[0] = char(code);
    }
    fw::ForeignAllocations foreign;
    QFontMetricsF fm(f.qfont);
    return int(std::lround(fm.horizontalAdvance(CodePageToQString(buf, n))));
}

int FontTextWidth(const ResolvedFont& f, const char* text, int length) {
    if (!text || length <= 0) return 0;
    if (f.music) {
        int w = 0;
        for (int i = 0; i < length; ++i) w += FontCharWidth(f, std::uint8_t(text[i]));
        return w;
    }
    fw::ForeignAllocations foreign;
    QFontMetricsF fm(f.qfont);
    return int(std::lround(fm.horizontalAdvance(CodePageToQString(text, length))));
}

namespace {

// Music signs on a picture are filled once into a small picture of their own, in their colour at
// the fraction of a pixel they stand at, and copied from there: a page repeats a few signs many
// times, and filling an outline costs far more than copying its pixels. The copy gives the
// filled outline's pixels (antialiased edges within a step or two of a channel).
struct SignKey {
    int code;
    double em, xscale, fx, fy;
    QRgb color;
    bool antialias;
    bool operator<(const SignKey& o) const {
        return std::tie(code, em, xscale, fx, fy, color, antialias) <
               std::tie(o.code, o.em, o.xscale, o.fx, o.fy, o.color, o.antialias);
    }
    bool operator==(const SignKey& o) const {
        return code == o.code && em == o.em && xscale == o.xscale && fx == o.fx && fy == o.fy && color == o.color &&
               antialias == o.antialias;
    }
};

// A sign's picture holds the pixels its outline inks and no more: a pixel the outline leaves
// clear would be copied over the page as it is (a clear pixel drawn over leaves the one under it),
// and a note head's margin of clear rows and columns was a third of the pixels copied.
struct SignPicture {
    QImage image;  // empty for a sign that inks no pixel
    QPoint offset;  // of the picture's top left corner from the pixel the sign stands in
};

// Only a raster picture drawn over (no raster operation), by whole pixels, in an opaque colour
// gives the same pixels from a copy.
bool CanCopySigns(QPainter& p, const QColor& color) {
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster) return false;
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver || color.alpha() != 255) return false;
    const QTransform& t = p.worldTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

// The sign filled into a picture of its own, cropped to the pixels it inks. False when the picture
// would be too large to keep.
bool FillSignPicture(const SignKey& key, const QColor& color, std::size_t mostBytes, SignPicture& sign) {
    const QPainterPath path = fw::music::Outline(key.code, key.em, key.xscale).translated(key.fx, key.fy);
    if (path.isEmpty()) return true;
    const QRectF box = path.boundingRect();
    const int left = int(std::floor(box.left())) - 1, top = int(std::floor(box.top())) - 1;
    const int width = int(std::ceil(box.right())) - left + 2, height = int(std::ceil(box.bottom())) - top + 2;
    if (width <= 0 || height <= 0 || std::size_t(width) * std::size_t(height) * 4 > mostBytes) return false;
    QImage filled(width, height, QImage::Format_ARGB32_Premultiplied);
    filled.fill(Qt::transparent);
    QPainter q(&filled);
    q.setRenderHint(QPainter::Antialiasing, key.antialias);
    q.setPen(Qt::NoPen);
    q.setBrush(color);
    q.drawPath(path.translated(-left, -top));
    q.end();
    // The inked pixels' rectangle (a premultiplied pixel is clear when all of it is zero).
    int inkLeft = width, inkRight = -1, inkTop = height, inkBottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(filled.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (row[x] == 0) continue;
            inkLeft = std::min(inkLeft, x);
            inkRight = std::max(inkRight, x);
            inkTop = std::min(inkTop, y);
            inkBottom = y;
        }
    }
    if (inkRight < 0) return true;
    sign.image = filled.copy(inkLeft, inkTop, inkRight - inkLeft + 1, inkBottom - inkTop + 1);
    sign.offset = QPoint(left + inkLeft, top + inkTop);
    return true;
}

bool DrawSignCopy(QPainter& p, const fw::music::PlacedCode& c, const ResolvedFont& f, const QColor& color,
                  bool antialias) {
    const double px = std::floor(c.origin.x()), py = std::floor(c.origin.y());
    if (std::abs(px) > 1e6 || std::abs(py) > 1e6) return false;
    const SignKey key{c.code, f.em, f.xscale, c.origin.x() - px, c.origin.y() - py, color.rgba(), antialias};
    // The pictures kept stay within a few megabytes, whatever the zoom.
    constexpr std::size_t kMostBytes = std::size_t(16) << 20;
    constexpr std::size_t kMostSignBytes = kMostBytes / 16;
    // Each thread keeps the last picture it copied for each code, so that a page's run of the
    // same few signs finds its picture without the shared pictures' lock and look-up. A kept
    // picture is a shared copy of the one made (a picture depends on its key alone), and only a
    // small one is kept, so that those the shared pictures let go stay few.
    struct Recent {
        SignKey key;
        SignPicture sign;
        bool used = false;
    };
    constexpr std::size_t kMostRecentBytes = std::size_t(64) << 10;
    thread_local Recent recent[256];
    Recent& last = recent[std::size_t(c.code) & 0xFF];
    const SignPicture* found = last.used && last.key == key ? &last.sign : nullptr;
    SignPicture shared;
    if (!found) {
        static std::mutex lock;
        static std::map<SignKey, SignPicture> cache;
        static std::size_t bytes = 0;
        std::lock_guard<std::mutex> guard(lock);
        auto it = cache.find(key);
        if (it == cache.end()) {
            SignPicture sign;
            if (!FillSignPicture(key, color, kMostSignBytes, sign)) return false;
            const std::size_t size = std::size_t(sign.image.sizeInBytes()) + sizeof(SignPicture) + sizeof(SignKey);
            if (bytes + size > kMostBytes) {
                cache.clear();
                bytes = 0;
            }
            bytes += size;
            it = cache.emplace(key, std::move(sign)).first;
        }
        shared = it->second;
        if (std::size_t(shared.image.sizeInBytes()) <= kMostRecentBytes) {
            last.key = key;
            last.sign = shared;
            last.used = true;
        }
        found = &shared;
    }
    if (!found->image.isNull())
        p.drawImage(QPoint(int(px) + found->offset.x(), int(py) + found->offset.y()), found->image);
    return true;
}

}  // namespace

bool FontDrawText(QPainter& p, const ResolvedFont& f, double x, double baseline, const char* text, int length,
                  const QColor& color, bool antialias, fw::music::GlyphBatch* batch, bool plainPicture) {
    if (!text || length <= 0) return true;
    // Hints are set only when they change: each setting is written into a printed page.
    bool hinted = false;
    const auto setHints = [&] {
        hinted = true;
        if (p.testRenderHint(QPainter::Antialiasing) != antialias) p.setRenderHint(QPainter::Antialiasing, antialias);
        if (p.testRenderHint(QPainter::TextAntialiasing) != antialias)
            p.setRenderHint(QPainter::TextAntialiasing, antialias);
    };
    if (f.music) {
        // A document that embeds fonts gets the glyphs as text of the music font.
        if (!plainPicture && p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf) {
            // Most calls draw one sign or a few: their places are kept on the stack.
            constexpr int kOnStack = 16;
            fw::music::PlacedCode few[kOnStack];
            std::vector<fw::music::PlacedCode> many;
            if (length > kOnStack) many.resize(std::size_t(length));
            const std::span<fw::music::PlacedCode> placed(length > kOnStack ? many.data() : few, std::size_t(length));
            double cx = x;
            for (int i = 0; i < length; ++i) {
                int code = std::uint8_t(text[i]);
                placed[std::size_t(i)] = {code, QPointF(cx, baseline)};
                cx += FontCharWidth(f, unsigned(code));
            }
            setHints();
            // Text takes only the pen's colour: a line's pen of that colour serves, and is not
            // written again for every sign between lines.
            if (p.pen().style() == Qt::NoPen || p.pen().brush() != QBrush(color)) p.setPen(color);
            if (batch && !batch->Empty() && batch->color != color.rgb()) batch->Flush(p);
            if (batch) batch->color = color.rgb();
            if (fw::music::DrawAsText(p, placed.data(), length, f.em, f.xscale, batch)) return false;
        }
        // A sign copied from its picture takes its pixels from the picture alone, whatever the
        // painter's hints, pen and brush (every call sets those it draws with): they are set only
        // before the first outline filled here.
        const bool copies =
            fw::drawtest::ShortCuts() && (plainPicture ? color.alpha() == 255 : CanCopySigns(p, color));
        bool filling = false;
        // Each sign stands where the one before it ends (the last one's width places nothing).
        double cx = x;
        for (int i = 0; i < length; ++i) {
            const fw::music::PlacedCode c{std::uint8_t(text[i]), QPointF(cx, baseline)};
            if (i + 1 < length) cx += FontCharWidth(f, unsigned(c.code));
            if (copies && DrawSignCopy(p, c, f, color, antialias)) continue;
            if (!filling) {
                setHints();
                p.setPen(Qt::NoPen);
                p.setBrush(color);
                filling = true;
            }
            QPainterPath path = fw::music::Outline(c.code, f.em, f.xscale);
            if (!path.isEmpty()) p.drawPath(path.translated(c.origin));
        }
        return !hinted;
    }
    setHints();
    p.setFont(f.qfont);
    p.setPen(color);
    p.setBrush(Qt::NoBrush);
    fw::ForeignAllocations foreign;
    p.drawText(QPointF(x, baseline), CodePageToQString(text, length));
    return false;
}


namespace fw {
bool RunFontDialog(const char* face, int size, int style, std::string* faceOut, int* tenthsOut, int* styleOut) {
    // Through the scriptable font dialog, so headless runs answer from their script.
    LOGFONT lf{};
    lf.lfHeight = -MulDiv(std::max(1, size), 96, 72);
    lf.lfWeight = (style & 1) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & 2) ? 1 : 0;
    lf.lfUnderline = (style & 4) ? 1 : 0;
    CopyText(lf.lfFaceName, sizeof lf.lfFaceName, face ? face : "");
    CFontDialog dlg(&lf);
    if (dlg.DoModal() != IDOK) return false;
    if (faceOut) *faceOut = dlg.GetFaceName().str();
    if (tenthsOut) *tenthsOut = dlg.GetSize();
    if (styleOut) *styleOut = (dlg.IsBold() ? 1 : 0) | (dlg.IsItalic() ? 2 : 0) | (dlg.IsUnderline() ? 4 : 0);
    return true;
}
}  // namespace fw
