// Text: font instances, TextOut/ExtTextOut, extents and metrics, DrawText.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#include "emf_internal.h"

namespace kvo::gdi::detail {

// Measures and draws text on a device context. Widths are found in device pixels by asking cairo
// for the advance of a string's UTF-8 form, and the measuring calls divide them by the DC's scale
// to answer in logical units. ExtTextOutW turns its reference point, rectangle and advances into
// device pixels and hands them to recordText when the DC has an emf, otherwise to paintText.
// DrawTextW first splits, wraps and shortens its text into lines, then sends each line that is not
// empty down the same two ways.
std::string toUtf8(std::wstring_view s) {
    std::string out;
    out.reserve(s.size());
    for (wchar_t wc : s) {
        auto c = static_cast<std::uint32_t>(wc);
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form, and cairo rejects a
        // string that contains one, so they become U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::shared_ptr<Font> currentFont(DC& dc) { return dc.st.font; }

namespace {

// Far wider than any page or window in device pixels.
constexpr long long kMaxTextWidth = 1LL << 28;

// The advances may come from a record being played (any file's bytes):
// summed wide and held to a width that later arithmetic (negation, halving,
// adding the origin) cannot overflow.
int sumAdvances(const INT* dx, std::size_t count) {
    // ExtTextOutW lets through at most 65536 characters and DrawTextW at most 1 << 20, so a sum of
    // 32-bit advances stays within 2^51.
    long long sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += dx[i];
    return static_cast<int>(std::clamp(sum, -kMaxTextWidth, kMaxTextWidth));
}

// The current position after text `width` device pixels wide, held to the
// coordinate range.
void advancePosition(DC& dc, int width) {
    // Turns device pixels back into logical units: 30 pixels at a scale of 2 move the position by
    // 15. A scale of zero cannot be divided by, so the width is then taken as it is.
    const double sx = std::fabs(dc.scaleX());
    const long long x = dc.st.pos.x + std::llround(sx ? width / sx : width);
    dc.st.pos.x = static_cast<LONG>(std::clamp<long long>(x, INT32_MIN, INT32_MAX));
}

const FontInstance& fontOf(DC& dc) { return dc.st.font->instance(std::fabs(dc.scaleY())); }

double advance(const FontInstance& f, std::wstring_view s) {
    if (s.empty()) return 0;
    std::string u = toUtf8(s);
    cairo_text_extents_t te;
    cairo_scaled_font_text_extents(f.scaled, u.c_str(), &te);
    return te.x_advance;
}

}  // namespace

// Rounds once for the whole string, then adds the extra spacing for each character, the last
// included: 10.4 pixels, three characters and an extra of 2 give 10 + 6 = 16.
int textWidthDevice(DC& dc, std::wstring_view s) {
    return int(std::lround(advance(fontOf(dc), s))) + dc.st.charExtra * int(s.size());
}

namespace {

// Width of a line where tabs (when expanded) jump to the next stop of
// eight average character widths.
int lineWidth(DC& dc, std::wstring_view s, bool expandTabs) {
    if (!expandTabs) return textWidthDevice(dc, s);
    int tab = 8 * fontOf(dc).aveCharWidth;
    int x = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t t = s.find(L'\t', start);
        x += textWidthDevice(dc, s.substr(start, t == std::wstring_view::npos ? s.npos : t - start));
        if (t == std::wstring_view::npos) break;
        // A tab that starts exactly on a stop still moves on: with an average width of 7 the stops
        // are 56 apart, so 20 goes to 56 and 56 goes to 112.
        x = (x / tab + 1) * tab;
        start = t + 1;
    }
    return x;
}

// What paintText needs besides the text and its place. The struct does not own dx, which must hold
// one advance per character until paintText returns.
struct Paint {
    UINT align = TA_LEFT | TA_TOP;
    bool expandTabs = false;
    bool opaqueBox = false;  // fill the text box with the background colour
    int prefixUnderline = -1;
    const INT* dx = nullptr;  // device advances per character
    std::optional<RECT> clip;  // device
};

// Paints text with its reference point at device (rx, ry).
// Answers the advance in device pixels.
int paintText(DC& dc, int rx, int ry, std::wstring_view text, const Paint& p) {
    const FontInstance& f = fontOf(dc);
    const auto& lf = dc.st.font->lf;
    int width = 0;
    if (p.dx) {
        width = sumAdvances(p.dx, text.size());
    } else {
        width = lineWidth(dc, text, p.expandTabs);
    }
    double left = 0, top = 0;
    // TA_CENTER contains the TA_RIGHT bit, as TA_BASELINE contains TA_BOTTOM, so each field is
    // masked and compared as a whole; a single-bit test would confuse them.
    UINT h = p.align & (TA_CENTER | TA_RIGHT);
    if (h == TA_CENTER) left = -width / 2;
    else if (h == TA_RIGHT) left = -width;
    UINT v = p.align & TA_BASELINE;
    if (v == TA_BASELINE) top = -f.ascent;
    else if (v == TA_BOTTOM) top = -f.height;

    Canvas c(dc);
    // The width is answered even when nothing can be painted, so the caller can still advance the
    // current position.
    if (!c.valid()) return width;
    cairo_t* cr = c.cr();
    if (p.clip) {
        // A played record's clip may span the coordinate range: sized in doubles.
        const double x0 = p.clip->left, y0 = p.clip->top;
        // The clip is in device coordinates, so it is set before the translation and rotation
        // below; after them it would move and turn with the text.
        cairo_rectangle(cr, x0, y0, p.clip->right - x0, p.clip->bottom - y0);
        cairo_clip(cr);
    }
    cairo_translate(cr, rx, ry);
    // lfEscapement counts tenths of a degree counterclockwise, while cairo's positive angles turn
    // clockwise when y points down, hence the minus: 900 becomes -pi/2 and the text runs upwards.
    // The turn is about the reference point, now the origin.
    if (lf.lfEscapement % 3600 != 0) cairo_rotate(cr, -lf.lfEscapement / 10.0 * std::numbers::pi / 180.0);
    if (p.opaqueBox && dc.st.bkMode == OPAQUE) {
        c.setColor(dc.st.bkColor);
        cairo_rectangle(cr, left, top, width, f.height);
        cairo_fill(cr);
    }
    c.setColor(dc.st.textColor);
    cairo_set_scaled_font(cr, f.scaled);
    double baseline = top + f.ascent;
    auto show = [&](double x, std::wstring_view s) {
        if (s.empty()) return;
        std::string u = toUtf8(s);
        cairo_move_to(cr, x, baseline);
        cairo_show_text(cr, u.c_str());
    };
    if (p.dx) {
        double x = left;
        for (std::size_t i = 0; i < text.size(); ++i) {
            show(x, text.substr(i, 1));
            x += p.dx[i];
        }
    } else if (p.expandTabs || dc.st.charExtra) {
        int tab = 8 * f.aveCharWidth;
        double x = left;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= text.size(); ++i) {
            bool isTab = i < text.size() && text[i] == L'\t' && p.expandTabs;
            if (i == text.size() || isTab || dc.st.charExtra) {
                if (dc.st.charExtra && i < text.size() && !isTab) {
                    show(x, text.substr(i, 1));
                    x += textWidthDevice(dc, text.substr(i, 1));
                    continue;
                }
                show(x, text.substr(start, i - start));
                x += textWidthDevice(dc, text.substr(start, i - start));
                // Stops are counted from the left edge of the text, as lineWidth counts them from
                // zero. With left = -20, tab = 56 and x = 0 the next stop is 36.
                if (isTab) x = std::floor((x - left) / tab + 1) * tab + left;
                start = i + 1;
            }
        }
    } else {
        show(left, text);
    }
    // Lines: font underline and strike-out, and the mnemonic underline.
    double thick = std::max(1.0, std::round(f.em / 14.0));
    auto hline = [&](double x0, double x1, double y) {
        cairo_rectangle(cr, x0, std::round(y), x1 - x0, thick);
        cairo_fill(cr);
    };
    double ulY = baseline + std::max(1.0, std::round(f.descent / 2.0));
    if (lf.lfUnderline) hline(left, left + width, ulY);
    if (lf.lfStrikeOut) hline(left, left + width, baseline - std::round(f.ascent / 3.0));
    if (p.prefixUnderline >= 0 && std::size_t(p.prefixUnderline) < text.size()) {
        // The mnemonic's span is the difference between two prefix widths, so it follows expanded
        // tabs: index 2 runs from the width of two characters to that of three.
        double x0 = left + lineWidth(dc, text.substr(0, std::size_t(p.prefixUnderline)), p.expandTabs);
        double x1 = left + lineWidth(dc, text.substr(0, std::size_t(p.prefixUnderline) + 1), p.expandTabs);
        hline(x0, x1, ulY);
    }
    return width;
}

}  // namespace
}  // namespace kvo::gdi::detail

using namespace kvo::gdi::detail;

namespace {
// A text record with the advances this library measures, so that readers
// with other fonts still place each character where it was drawn here.
int recordText(DC& dc, POINT ref, UINT options, const RECT* rc, std::wstring_view s, const INT* devDx) {
    std::vector<INT> dx;
    dx.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        dx.push_back(devDx ? devDx[i] : textWidthDevice(dc, s.substr(i, 1)) + dc.st.charExtra);
    dc.emf->text(dc, ref, options, rc, s, dx);
    // The sum of the recorded advances, so that the current position moves by what the record
    // says. Since each advance is already rounded, it may differ from the width of the string
    // measured whole.
    return sumAdvances(dx.data(), dx.size());
}
}  // namespace

extern "C" {

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rc, LPCWSTR str, UINT n, const INT* dx) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || (n && !str) || n > 65536) return FALSE;
    std::wstring_view text(str ? str : L"", n);
    std::optional<RECT> devRect;
    if (rc) devRect = dc->toDevice(*rc);
    if (dc->emf) {
        bool updateCp = dc->st.textAlign & TA_UPDATECP;
        // With TA_UPDATECP the x and y arguments are ignored: the text starts at the current
        // position, which afterwards moves on by the width.
        POINT ref = updateCp ? dc->toDevice(dc->st.pos.x, dc->st.pos.y) : dc->toDevice(x, y);
        std::vector<INT> devDx;
        if (dx)
            for (UINT i = 0; i < n; ++i) devDx.push_back(INT(std::lround(dx[i] * std::fabs(dc->scaleX()))));
        int w = recordText(*dc, ref, options, devRect ? &*devRect : nullptr, text, dx ? devDx.data() : nullptr);
        if (updateCp) advancePosition(*dc, w);
        return TRUE;
    }
    // Filled before the text, which would otherwise be covered. This also runs when n is 0, so a
    // call without characters can serve as a plain fill.
    if ((options & ETO_OPAQUE) && devRect) {
        Brush bk;
        bk.color = dc->st.bkColor;
        fillRectWith(h, rc, bk);
    }
    bool updateCp = dc->st.textAlign & TA_UPDATECP;
    POINT ref = updateCp ? dc->toDevice(dc->st.pos.x, dc->st.pos.y) : dc->toDevice(x, y);
    Paint p;
    p.align = dc->st.textAlign;
    p.opaqueBox = true;
    if ((options & ETO_CLIPPED) && devRect) p.clip = devRect;
    // Lives outside the block below because p.dx points into it until paintText has returned.
    std::vector<INT> devDx;
    if (dx) {
        double sx = std::fabs(dc->scaleX());
        for (UINT i = 0; i < n; ++i) devDx.push_back(INT(std::lround(dx[i] * sx)));
        p.dx = devDx.data();
    }
    int w = n ? paintText(*dc, ref.x, ref.y, text, p) : 0;
    if (updateCp) advancePosition(*dc, w);
    return TRUE;
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR str, int n) {
    // A negative count would become a huge UINT in the cast below.
    if (n < 0) return FALSE;
    return ExtTextOutW(h, x, y, 0, nullptr, str, UINT(n), nullptr);
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR str, int n, LPSIZE out) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !out || n < 0 || (n && !str)) return FALSE;
    double sx = std::fabs(dc->scaleX()), sy = std::fabs(dc->scaleY());
    int w = textWidthDevice(*dc, std::wstring_view(str ? str : L"", std::size_t(n)));
    // The height comes from the font alone, so an empty string still gets a full line's height,
    // with a width of 0.
    int hgt = dc->st.font->instance(sy).height;
    out->cx = LONG(std::lround(sx ? w / sx : w));
    out->cy = LONG(std::lround(sy ? hgt / sy : hgt));
    return TRUE;
}

BOOL GetTextExtentPointW(HDC h, LPCWSTR str, int n, LPSIZE out) { return GetTextExtentPoint32W(h, str, n, out); }

BOOL GetTextExtentExPointW(HDC h, LPCWSTR str, int n, int maxExtent, LPINT fit, LPINT dxOut, LPSIZE size) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || n < 0 || (n && !str)) return FALSE;
    std::wstring_view text(str ? str : L"", std::size_t(n));
    double sx = std::fabs(dc->scaleX());
    int fits = 0;
    for (int i = 0; i < n; ++i) {
        // Each prefix is measured anew, so dxOut holds running totals and rounding errors do not
        // pile up; the cost grows with the square of n.
        int w = textWidthDevice(*dc, text.substr(0, std::size_t(i) + 1));
        int lw = int(std::lround(sx ? w / sx : w));
        if (dxOut) dxOut[i] = lw;
        // The count grows only while each shorter prefix fitted too: totals of 8, 15 and 23 with a
        // limit of 16 stop it at 2. dxOut is still filled for the rest.
        if (lw <= maxExtent && fits == i) fits = i + 1;
    }
    if (fit) *fit = fits;
    // This takes the GDI lock again while it is already held here, so the lock must let the same
    // thread in twice.
    if (size && !GetTextExtentPoint32W(h, str, n, size)) return FALSE;
    return TRUE;
}

BOOL GetTextMetricsW(HDC h, LPTEXTMETRICW tm) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !tm) return FALSE;
    double sy = std::fabs(dc->scaleY()), sx = std::fabs(dc->scaleX());
    const FontInstance& f = dc->st.font->instance(sy);
    const auto& lf = dc->st.font->lf;
    auto ly = [&](int v) { return LONG(std::lround(sy ? v / sy : v)); };
    auto lx = [&](int v) { return LONG(std::lround(sx ? v / sx : v)); };
    *tm = TEXTMETRICW{};
    tm->tmHeight = ly(f.height);
    tm->tmAscent = ly(f.ascent);
    // Derived rather than rounded by itself, so that ascent and descent add up to the height. At a
    // scale of 2, height 14 and ascent 11 give 7 and 6, leaving 1.
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = ly(f.internalLeading);
    tm->tmExternalLeading = ly(f.externalLeading);
    tm->tmAveCharWidth = lx(f.aveCharWidth);
    tm->tmMaxCharWidth = lx(f.maxCharWidth);
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = kvo::gdi::kScreenDpi;
    tm->tmDigitizedAspectY = kvo::gdi::kScreenDpi;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // The low bit set means variable pitch (Windows' inverted naming); outline font.
    bool mono = dc->st.font->family == kMonoFamily;
    tm->tmPitchAndFamily = BYTE((mono ? 0 : 1) | 0x04 | (mono ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int GetTextFaceW(HDC h, int c, LPWSTR name) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc) return 0;
    const wchar_t* face = dc->st.font->lf.lfFaceName;
    int len = int(std::wcslen(face));
    if (!name) return len + 1;
    if (c <= 0) return 0;
    // Keeps one place for the terminator: "Arial" with c = 4 yields "Ari" and the answer 3. The
    // answer for a null buffer, in contrast, counts the terminator.
    int n = std::min(len, c - 1);
    std::wmemcpy(name, face, std::size_t(n));
    name[n] = 0;
    return n;
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, LPINT out) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !out || last < first || last - first > 65536) return FALSE;
    double sx = std::fabs(dc->scaleX());
    for (UINT ch = first; ch <= last; ++ch) {
        wchar_t s[1] = {wchar_t(ch)};
        int w = textWidthDevice(*dc, std::wstring_view(s, 1));
        out[ch - first] = int(std::lround(sx ? w / sx : w));
    }
    return TRUE;
}

}  // extern "C"

// ---- DrawText ---------------------------------------------------------------------------

namespace {

struct TextLine {
    std::wstring text;
    int underline = -1;  // index of the mnemonic character
};

// Strips '&' prefixes: "&&" is a literal '&', "&x" underlines x.
TextLine stripPrefix(std::wstring_view s, bool hide) {
    TextLine out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            if (i + 1 < s.size() && s[i + 1] == L'&') {
                out.text.push_back(L'&');
                ++i;
                continue;
            }
            // The index refers to the stripped text: "Save && E&xit" becomes "Save & Exit" with
            // underline 8, the x. A later prefix replaces an earlier one, and a lone '&' at the
            // end just disappears.
            if (i + 1 < s.size() && !hide) out.underline = int(out.text.size());
            continue;
        }
        out.text.push_back(s[i]);
    }
    return out;
}

// Breaks a line between words so that each piece fits `maxWidth`; a word
// wider than that stays whole on its own line.
std::vector<TextLine> wrap(DC& dc, const TextLine& line, int maxWidth, bool tabs) {
    std::vector<TextLine> out;
    const std::wstring& s = line.text;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = start, lastFit = std::wstring::npos;
        // Grow word by word.
        while (end < s.size()) {
            std::size_t next = s.find(L' ', end);
            std::size_t wordEnd = next == std::wstring::npos ? s.size() : next;
            // The piece is measured from its start up to each word end. The first word is taken
            // whatever its width, since lastFit is still unset, and this keeps the loop moving.
            // With room for seven equal characters, "one two three" gives "one two" and "three".
            if (lineWidth(dc, std::wstring_view(s).substr(start, wordEnd - start), tabs) > maxWidth &&
                lastFit != std::wstring::npos)
                break;
            lastFit = wordEnd;
            end = wordEnd;
            if (next == std::wstring::npos) break;
            end = next + 1;
        }
        std::size_t cut = lastFit == std::wstring::npos ? s.size() : lastFit;
        TextLine piece;
        piece.text = s.substr(start, cut - start);
        // The mnemonic goes to the piece that contains it, with its index counted from that
        // piece's start: 8 in a piece that starts at 8 becomes 0.
        if (line.underline >= int(start) && line.underline < int(cut)) piece.underline = line.underline - int(start);
        out.push_back(std::move(piece));
        // Spaces at a break are dropped.
        std::size_t next = cut;
        while (next < s.size() && s[next] == L' ') ++next;
        if (next >= s.size()) break;
        start = next;
    }
    if (out.empty()) out.push_back(line);
    return out;
}

void addEllipsis(DC& dc, TextLine& line, int maxWidth, bool tabs) {
    if (lineWidth(dc, line.text, tabs) <= maxWidth) return;
    std::wstring base = line.text;
    while (!base.empty() && lineWidth(dc, base + L"...", tabs) > maxWidth) base.pop_back();
    line.text = base + L"...";
    if (line.underline >= int(base.size())) line.underline = -1;
}

}  // namespace

extern "C" {

int DrawTextW(HDC h, LPCWSTR str, int n, LPRECT rc, UINT fmt) {
    KVO_GDI_LOCK();
    auto dc = getDC(h);
    if (!dc || !rc || (!str && n != 0)) return 0;
    if (n < 0) n = str ? int(std::wcslen(str)) : 0;
    if (n > (1 << 20)) return 0;
    std::wstring_view text(str ? str : L"", std::size_t(n));
    bool tabs = fmt & DT_EXPANDTABS;
    bool single = fmt & DT_SINGLELINE;
    const FontInstance& f = fontOf(*dc);
    int lineH = f.height + ((fmt & DT_EXTERNALLEADING) ? f.externalLeading : 0);
    RECT d = dc->toDevice(*rc);
    int maxWidth = d.right - d.left;

    std::vector<std::wstring> raw;
    if (single) {
        std::wstring s(text);
        std::replace(s.begin(), s.end(), L'\r', L' ');
        std::replace(s.begin(), s.end(), L'\n', L' ');
        raw.push_back(std::move(s));
    } else {
        std::wstring cur;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r' || text[i] == L'\n') {
                raw.push_back(cur);
                cur.clear();
                if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
            } else {
                cur.push_back(text[i]);
            }
        }
        // Adds what follows the last break, even if it is empty, so there is at least one line and
        // empty text is one line high.
        raw.push_back(cur);
    }
    std::vector<TextLine> lines;
    for (auto& r : raw) {
        TextLine l = (fmt & DT_NOPREFIX) ? TextLine{r, -1} : stripPrefix(r, fmt & DT_HIDEPREFIX);
        if ((fmt & DT_WORDBREAK) && !single) {
            for (auto& piece : wrap(*dc, l, maxWidth, tabs)) lines.push_back(std::move(piece));
        } else {
            lines.push_back(std::move(l));
        }
    }
    // Runs after wrapping, so a single word that wrap had to leave too wide is shortened here.
    if (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS))
        for (auto& l : lines) addEllipsis(*dc, l, maxWidth, tabs);

    int widest = 0;
    for (auto& l : lines) widest = std::max(widest, lineWidth(*dc, l.text, tabs));
    int total = lineH * int(lines.size());
    int top = d.top;
    // Vertical placement applies to single lines only. A rectangle from 10 to 40 and a line height
    // of 16 give a top of 10 + (30 - 16) / 2 = 17 when centred, or 24 at the bottom.
    if (single && (fmt & DT_VCENTER)) top = d.top + ((d.bottom - d.top) - lineH) / 2;
    else if (single && (fmt & DT_BOTTOM)) top = d.bottom - lineH;
    double sx = std::fabs(dc->scaleX()), sy = std::fabs(dc->scaleY());
    auto toLogicalY = [&](int v) { return int(std::lround(sy ? v / sy : v)); };

    if (fmt & DT_CALCRECT) {
        // Rectangle sized to the text: right follows the widest line and
        // bottom the last line; left and top stay.
        rc->right = rc->left + LONG(std::lround(sx ? widest / sx : widest));
        rc->bottom = rc->top + toLogicalY(total);
        return toLogicalY(total);
    }
    std::optional<RECT> clip;
    if (!(fmt & DT_NOCLIP)) clip = d;
    int y = top;
    for (auto& l : lines) {
        int w = lineWidth(*dc, l.text, tabs);
        int x = d.left;
        if (fmt & DT_CENTER) x = d.left + (maxWidth - w) / 2;
        else if (fmt & DT_RIGHT) x = d.right - w;
        Paint p;
        p.align = TA_LEFT | TA_TOP;
        p.expandTabs = tabs;
        p.opaqueBox = true;
        p.prefixUnderline = l.underline;
        p.clip = clip;
        if (dc->emf && !l.text.empty()) {
            // Each line goes out as a text record aligned at its top left.
            UINT align = std::exchange(dc->st.textAlign, UINT(TA_LEFT | TA_TOP));
            recordText(*dc, POINT{x, y}, clip ? ETO_CLIPPED : 0, clip ? &*clip : nullptr, l.text, nullptr);
            dc->st.textAlign = align;
        } else if (!l.text.empty()) {
            paintText(*dc, x, y, l.text, p);
        }
        // Empty lines draw nothing but still take up their height.
        y += lineH;
    }
    // For centred or bottom-aligned text the answer runs from the top of the rectangle to the
    // bottom of the text: top 17 in a rectangle at 10 with height 16 gives 23 device pixels, then
    // scaled.
    return (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? toLogicalY(top - d.top + total) : toLogicalY(total);
}

int DrawTextExW(HDC h, LPWSTR str, int n, LPRECT rc, UINT fmt, void*) { return DrawTextW(h, str, n, rc, fmt); }

}  // extern "C"
