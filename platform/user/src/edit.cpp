// The edit control (single- and basic multi-line), also behind the rich-edit
// class names until the rich edit has its own procedure.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include <richedit.h>

#include "internal.h"
#include "kvo/user/rtf.h"
#include "kvo/win/codepage.h"

namespace kvo::user::detail {
namespace {

// selStart is the anchor and selEnd the caret, so selEnd may be the smaller; readers take min and
// max. Both are wchar_t indexes into text. Code that changes text must keep them within it and
// copy the text out with syncWindowText.
struct EditState : ControlState {
    std::wstring text;
    DWORD selStart = 0;
    DWORD selEnd = 0;
    // In characters; it holds back insertion through replaceSelection, not WM_SETTEXT or a full
    // stream-in.
    DWORD limit = 30000;
    bool modified = false;
    bool canUndo = false;
    std::wstring undoText;
    DWORD undoSel = 0;
    HFONT font = nullptr;
    wchar_t passwordChar = 0;
    // Rich edits notify EN_CHANGE / EN_UPDATE only when their event mask asks.
    bool rich = false;
    DWORD eventMask = 0;
    // The tab stops (twips) of each line of a document streamed in as RTF;
    // any other change of the text drops them for the default stops.
    std::vector<std::vector<int>> lineTabStops;
};

// The shared pointer keeps the state alive for a handler even if a notification to the parent
// destroys the window meanwhile. It may be empty, so test it.
std::shared_ptr<EditState> edit(HWND h) { return controlState<EditState>(h); }
DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE)); }

// The window record keeps its own copy of the text. Call this after each change, before the parent
// is notified.
void syncWindowText(HWND h, const EditState& s) {
    std::lock_guard g(treeLock());
    if (Window* w = findWindow(h)) w->text = s.text;
}

// A document with its own tab stops, line by line: each tab goes to the
// line's next stop right of the text so far, past the last one to the
// document default (every 720 twips), as a word processor places columns.
// A line's last column that runs past the right edge wraps at words within
// that column (the rows below it move down), as under a hanging indent: a
// log's description stays readable beside its other columns.
void drawTabbedLines(HWND h, HDC dc, const std::wstring& text, RECT r,
                     const std::vector<std::vector<int>>& lineTabStops) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    // There are 1440 twips to the inch: at 96 dpi the default step of 720 twips is 48 pixels.
    auto pixels = [&](int twips) { return MulDiv(twips, dpi, 1440); };
    int y = r.top;
    std::size_t line = 0;
    // start may equal the size, which gives an empty text, or one ending in a line break, its last
    // empty line.
    for (std::size_t start = 0; start <= text.size() && y < r.bottom; ++line) {
        std::size_t end = text.find_first_of(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        const std::vector<int> none;
        const std::vector<int>& stops = line < lineTabStops.size() ? lineTabStops[line] : none;
        int x = 0;
        for (std::size_t piece = start; piece <= end;) {
            std::size_t tab = text.find(L'\t', piece);
            if (tab == std::wstring::npos || tab > end) tab = end;
            const int n = static_cast<int>(tab - piece);
            SIZE size{};
            if (n > 0) GetTextExtentPoint32W(dc, text.c_str() + piece, n, &size);
            // Only the last column of a line wraps, and only if a tab moved it right, it overruns
            // the right edge and it begins before that edge.
            if (n > 0 && tab == end && x > 0 && r.left + x + size.cx > r.right && r.left + x < r.right) {
                RECT column{r.left + x, y, r.right, r.bottom};
                DrawTextW(dc, text.c_str() + piece, n, &column, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
                // The measuring call narrowed the column to the text's width; it goes back to full
                // width so that drawing breaks the lines where measuring did.
                column.right = r.right;
                DrawTextW(dc, text.c_str() + piece, n, &column, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
                // Adds only the extra rows, as the line's own height follows after the loop: three
                // rows of 16 give 48 - 16 = 32 here and 16 there.
                y += std::max<int>(column.bottom - column.top, tm.tmHeight) - tm.tmHeight;
                break;
            }
            if (n > 0) TextOutW(dc, r.left + x, y, text.c_str() + piece, n);
            x += size.cx;
            if (tab == end) break;
            // The next default stop strictly right of x: with a step of 48, x = 50 gives (1 + 1) *
            // 48 = 96, and x = 48 gives 96 too.
            int next = (x / pixels(720) + 1) * pixels(720);
            bool ownStop = false;
            // The nearest own stop right of x wins, even over a closer default: x = 50 with stops
            // at 40 and 150 pixels goes to 150, not 96. Stops need not be sorted.
            for (int stop : stops)
                if (pixels(stop) > x && (!ownStop || pixels(stop) < next)) {
                    next = pixels(stop);
                    ownStop = true;
                }
            x = next;
            piece = tab + 1;
        }
        y += tm.tmHeight;
        if (end >= text.size()) break;
        start = end + (text.compare(end, 2, L"\r\n") == 0 ? 2 : 1);
    }
    SelectObject(dc, old);
}

// The rich flag and the mask are read before the notifications, whose handlers may change or
// destroy the control. Without state it notifies as a plain edit does.
void changed(HWND h) {
    InvalidateRect(h, nullptr, TRUE);
    auto s = controlState<EditState>(h);
    bool rich = s && s->rich;
    DWORD mask = s ? s->eventMask : 0;
    if (!rich || (mask & ENM_UPDATE)) notifyParent(h, EN_UPDATE);
    if (!rich || (mask & ENM_CHANGE)) notifyParent(h, EN_CHANGE);
}

// UTF-16LE bytes (SF_UNICODE streams) to and from our 32-bit wide text.
std::wstring fromUtf16(const std::string& bytes) {
    std::wstring out;
    // Two bytes at a time, low byte first; an odd byte at the end is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wchar_t u = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        // A low surrogate joins the high one just stored: D83D then DE00 becomes 0x10000 + 0xF400
        // + 0x200 = 0x1F600. An unpaired one is kept as it is.
        if (u >= 0xDC00 && u <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF)
            out.back() = static_cast<wchar_t>(0x10000 + ((out.back() - 0xD800) << 10) + (u - 0xDC00));
        else
            out += u;
    }
    return out;
}

std::string toUtf16(const std::wstring& text) {
    std::string out;
    auto put = [&](unsigned v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    for (wchar_t c : text) {
        auto v = static_cast<unsigned>(c);
        if (v > 0xFFFF) {
            // 0x1F600 leaves 0xF600, whose upper bits give D83D and whose lower ten give DE00, the
            // reverse of fromUtf16.
            v -= 0x10000;
            put(0xD800 + (v >> 10));
            put(0xDC00 + (v & 0x3FF));
        } else {
            put(v);
        }
    }
    return out;
}

// Text and RTF of a rich edit's selection on the clipboard.
void richCopy(HWND h, const std::wstring& text) {
    if (!OpenClipboard(h)) return;
    EmptyClipboard();
    // The clipboard wants movable memory, and the sizes passed in include the terminator.
    // SetClipboardData takes the block over on success, so it isn't freed here.
    auto put = [](UINT format, const void* data, std::size_t size) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!g) return;
        std::memcpy(GlobalLock(g), data, size);
        GlobalUnlock(g);
        SetClipboardData(format, g);
    };
    put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    std::string rtf = kvo::user::textToRtf(text);
    put(RegisterClipboardFormatW(CF_RTF), rtf.c_str(), rtf.size() + 1);
    CloseClipboard();
}

constexpr std::size_t kMaxStream = 64u << 20;  // streamed documents are outside input

// Replaces the selection with `text`, honouring the limit; answers false
// when nothing could be inserted.
bool replaceSelection(HWND h, EditState& s, std::wstring text, bool undoable, bool notify) {
    DWORD a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
    DWORD style = styleOf(h);
    if (style & ES_UPPERCASE)
        for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
    if (style & ES_LOWERCASE)
        for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    if (!(style & ES_MULTILINE)) {
        // A single-line edit keeps the first line only.
        auto eol = text.find_first_of(L"\r\n");
        if (eol != std::wstring::npos) text.resize(eol);
    }
    // What the limit leaves once the selection is gone: limit 10, 9 characters with 2 selected
    // leaves 7, so 3 fit. The inner min prevents unsigned wrap when the text is already over the
    // limit, as WM_SETTEXT may make it; room is then 0.
    std::size_t room = s.limit - std::min<std::size_t>(s.limit, s.text.size() - (b - a));
    bool cut = text.size() > room;
    if (cut) text.resize(room);
    // Nothing to insert and nothing to remove. With a selection the edit goes on even if the new
    // text was cut to nothing, and the selection is removed.
    if (text.empty() && a == b) {
        if (cut && notify) notifyParent(h, EN_MAXTEXT);
        return false;
    }
    if (undoable) {
        s.undoText = s.text;
        s.undoSel = a;
        s.canUndo = true;
    }
    s.text.replace(a, b - a, text);
    // The stops are kept by line number, which the edit may have shifted.
    s.lineTabStops.clear();
    s.selStart = s.selEnd = a + static_cast<DWORD>(text.size());
    s.modified = true;
    syncWindowText(h, s);
    if (notify) {
        if (cut) notifyParent(h, EN_MAXTEXT);
        changed(h);
    }
    return true;
}

// Turns characters from WM_CHAR into replaceSelection calls; Delete and the arrow keys come
// through WM_KEYDOWN instead. The read-only test stands first, so it stops backspace and Enter
// too.
void typeChar(HWND h, wchar_t ch) {
    auto s = edit(h);
    if (!s) return;
    DWORD style = styleOf(h);
    if (style & ES_READONLY) {
        MessageBeep(0);
        return;
    }
    if (ch == 8) {  // backspace
        if (s->selStart == s->selEnd) {
            if (s->selStart == 0) return;
            // Widens the empty selection back over one character, so that deleting it is the same
            // replacement as deleting a real selection.
            s->selStart--;
        }
        replaceSelection(h, *s, L"", true, true);
        return;
    }
    if (ch == L'\r') {
        if (!(style & ES_MULTILINE)) return;
        replaceSelection(h, *s, L"\r\n", true, true);
        return;
    }
    if (ch < 32 && ch != L'\t') return;
    if (ch == L'\t' && !(style & ES_MULTILINE)) return;
    // Tested after backspace, so a number field can still be corrected.
    if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9')) {
        MessageBeep(0);
        return;
    }
    replaceSelection(h, *s, std::wstring(1, ch), true, true);
}

std::wstring selectedText(const EditState& s) {
    DWORD a = std::min(s.selStart, s.selEnd), b = std::max(s.selStart, s.selEnd);
    return s.text.substr(a, b - a);
}

// Splits at LF or CR LF and leaves the break out of the length: "ab", CR LF, "c" gives (0,2) and
// (4,1). A lone CR stays part of its line. There is at least one entry, (0,0) for an empty text.
std::vector<std::pair<DWORD, DWORD>> lines(const std::wstring& t) {
    std::vector<std::pair<DWORD, DWORD>> out;  // start, length
    DWORD start = 0;
    for (DWORD i = 0; i < t.size(); ++i) {
        if (t[i] == L'\r' && i + 1 < t.size() && t[i + 1] == L'\n') {
            out.emplace_back(start, i - start);
            start = i + 2;
            ++i;
        } else if (t[i] == L'\n') {
            out.emplace_back(start, i - start);
            start = i + 1;
        }
    }
    out.emplace_back(start, static_cast<DWORD>(t.size()) - start);
    return out;
}

}  // namespace

bool clipboardPutText(HWND owner, const std::wstring& text);
bool clipboardGetText(HWND owner, std::wstring& text);

// Handlers fetch the state anew and answer a neutral value when there is none. Typing, pasting and
// EM_REPLACESEL go through replaceSelection; WM_SETTEXT, undo and a full stream-in assign the text
// themselves and so repeat its closing steps: sync, then changed().
LRESULT editWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCCREATE: {
        auto s = std::make_unique<EditState>();
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        // lpszName may be a number in the place of a pointer, which must not be read as a string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s->text = cs->lpszName;
        if (cs && (cs->style & ES_PASSWORD)) s->passwordChar = L'*';
        wchar_t cls[32] = {};
        GetClassNameW(h, cls, 32);
        s->rich = sameText(cls, L"RICHEDIT") || sameText(cls, L"RichEdit20W");
        if (s->rich) s->limit = 0x7FFFFFFE;
        setControlState(h, std::move(s));
        return DefWindowProcW(h, msg, wp, lp);
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (styleOf(h) & ES_MULTILINE) code |= DLGC_WANTALLKEYS;
        // A multi-line edit without ES_WANTRETURN leaves Enter to the dialog.
        auto* m = reinterpret_cast<MSG*>(lp);
        // For these keys wp carries the key code. Giving up DLGC_WANTALLKEYS lets the dialog use
        // Enter for its default button, Escape for cancel and Tab for the next control.
        if ((styleOf(h) & ES_MULTILINE) && !(styleOf(h) & ES_WANTRETURN) && m &&
            (m->message == WM_KEYDOWN || m->message == WM_CHAR) && (wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_TAB))
            code &= ~DLGC_WANTALLKEYS;
        return code;
    }
    case WM_SETTEXT: {
        auto s = edit(h);
        if (!s) return FALSE;
        // Neither the limit nor read-only applies to text set by the program; undo is reset, so
        // this can't be taken back.
        s->text = lp ? reinterpret_cast<LPCWSTR>(lp) : L"";
        s->lineTabStops.clear();
        s->selStart = s->selEnd = 0;
        s->modified = false;
        s->canUndo = false;
        syncWindowText(h, *s);
        changed(h);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto s = edit(h);
        return s ? copyText(s->text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp)) : 0;
    }
    case WM_GETTEXTLENGTH: {
        auto s = edit(h);
        return s ? static_cast<LRESULT>(s->text.size()) : 0;
    }
    case WM_CHAR: typeChar(h, static_cast<wchar_t>(wp)); return 0;
    case WM_KEYDOWN: {
        auto s = edit(h);
        if (!s) return 0;
        bool shift = GetKeyState(VK_SHIFT) < 0;
        DWORD len = static_cast<DWORD>(s->text.size());
        // With Shift the anchor stays and the caret alone moves: from 3, two Shift+Left give start
        // 3 and end 1.
        auto move = [&](DWORD pos) {
            s->selEnd = pos;
            if (!shift) s->selStart = pos;
        };
        switch (wp) {
        case VK_LEFT: move(s->selEnd ? s->selEnd - 1 : 0); break;
        case VK_RIGHT: move(std::min(len, s->selEnd + 1)); break;
        case VK_HOME: move(0); break;
        case VK_END: move(len); break;
        case VK_DELETE:
            if (styleOf(h) & ES_READONLY) break;
            // As with backspace, an empty selection is first widened, here over the next
            // character; at the end of the text nothing happens.
            if (s->selStart == s->selEnd) {
                if (s->selEnd >= len) break;
                s->selEnd++;
            }
            replaceSelection(h, *s, L"", true, true);
            break;
        default: break;
        }
        return 0;
    }
    case EM_GETSEL: {
        auto s = edit(h);
        if (!s) return 0;
        DWORD a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
        if (wp) *reinterpret_cast<DWORD*>(wp) = a;
        if (lp) *reinterpret_cast<DWORD*>(lp) = b;
        // The result has 16 bits for each end, so larger positions show as 65535; the pointers
        // give full values.
        return MAKELONG(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        auto s = edit(h);
        if (!s) return 0;
        auto len = static_cast<long long>(s->text.size());
        // Cut to int so that -1 is recognised whether it came as 32 or 64 bits.
        long long a = static_cast<int>(wp), b = static_cast<int>(lp);
        if (a == -1) {
            s->selStart = s->selEnd;  // -1 removes the selection
            return 0;
        }
        // In a text of 5, (0, -1) selects 0 to 5 and (3, 99) selects 3 to 5. An end before the
        // start is kept that way round, with the caret in front.
        if (b < 0) b = len;
        a = std::clamp<long long>(a, 0, len);
        b = std::clamp<long long>(b, 0, len);
        s->selStart = static_cast<DWORD>(a);
        s->selEnd = static_cast<DWORD>(b);
        return 0;
    }
    case EM_REPLACESEL: {
        auto s = edit(h);
        if (!s) return 0;
        // wp decides whether it can be undone. Read-only isn't tested: the style stops the user,
        // not the program.
        replaceSelection(h, *s, lp ? reinterpret_cast<LPCWSTR>(lp) : L"", wp != 0, true);
        return 0;
    }
    case EM_LIMITTEXT: {
        auto s = edit(h);
        if (s) s->limit = wp ? static_cast<DWORD>(wp) : 0x7FFFFFFE;
        return 0;
    }
    case EM_GETLIMITTEXT: {
        auto s = edit(h);
        return s ? s->limit : 0;
    }
    case EM_SETREADONLY: {
        std::lock_guard g(treeLock());
        Window* w = findWindow(h);
        if (!w) return FALSE;
        if (wp)
            w->style |= ES_READONLY;
        else
            w->style &= ~static_cast<DWORD>(ES_READONLY);
        return TRUE;
    }
    case EM_GETMODIFY: {
        auto s = edit(h);
        return s && s->modified;
    }
    case EM_SETMODIFY:
        if (auto s = edit(h)) s->modified = wp != 0;
        return 0;
    case EM_CANUNDO: {
        auto s = edit(h);
        return s && s->canUndo;
    }
    case EM_EMPTYUNDOBUFFER:
        if (auto s = edit(h)) s->canUndo = false;
        return 0;
    case EM_UNDO:
    case WM_UNDO: {
        auto s = edit(h);
        if (!s || !s->canUndo || (styleOf(h) & ES_READONLY)) return FALSE;
        // One level, and undoing again redoes.
        std::swap(s->text, s->undoText);
        // After the swap undoText holds the undone text, which makes redo work. No tab stops need
        // dropping: the edit that set canUndo cleared them, and loading new ones resets canUndo.
        s->selStart = s->selEnd = std::min<DWORD>(s->undoSel, static_cast<DWORD>(s->text.size()));
        s->modified = true;
        syncWindowText(h, *s);
        changed(h);
        return TRUE;
    }
    case EM_GETLINECOUNT: {
        auto s = edit(h);
        if (!s) return 1;
        return (styleOf(h) & ES_MULTILINE) ? static_cast<LRESULT>(lines(s->text).size()) : 1;
    }
    case EM_LINEINDEX: {
        auto s = edit(h);
        if (!s) return -1;
        auto ls = lines(s->text);
        long line = static_cast<int>(wp);
        if (line < 0) {
            // The line holding the caret.
            for (std::size_t i = ls.size(); i-- > 0;)
                if (ls[i].first <= s->selEnd) return ls[i].first;
            return 0;
        }
        return line < static_cast<long>(ls.size()) ? static_cast<LRESULT>(ls[line].first) : -1;
    }
    case EM_LINEFROMCHAR: {
        auto s = edit(h);
        if (!s) return 0;
        DWORD pos = static_cast<int>(wp) < 0 ? s->selEnd : static_cast<DWORD>(wp);
        auto ls = lines(s->text);
        for (std::size_t i = ls.size(); i-- > 0;)
            if (ls[i].first <= pos) return static_cast<LRESULT>(i);
        return 0;
    }
    case EM_LINELENGTH: {
        auto s = edit(h);
        if (!s) return 0;
        // wp is a character position, not a line number, and the length leaves out the line break.
        DWORD pos = static_cast<int>(wp) < 0 ? s->selEnd : static_cast<DWORD>(wp);
        auto ls = lines(s->text);
        for (std::size_t i = ls.size(); i-- > 0;)
            if (ls[i].first <= pos) return ls[i].second;
        return 0;
    }
    case EM_GETLINE: {
        auto s = edit(h);
        auto* buf = reinterpret_cast<wchar_t*>(lp);
        if (!s || !buf) return 0;
        auto ls = lines(s->text);
        if (wp >= ls.size()) return 0;
        WORD room = 0;
        std::memcpy(&room, buf, sizeof room);  // the first word holds the buffer size
        // No terminator is added, so the caller must use the returned count. A line of 5 with room
        // for 3 gives 3.
        DWORD n = std::min<DWORD>(ls[wp].second, room);
        std::wmemcpy(buf, s->text.data() + ls[wp].first, n);
        return n;
    }
    case EM_SETPASSWORDCHAR:
        if (auto s = edit(h)) s->passwordChar = static_cast<wchar_t>(wp);
        return 0;
    case EM_GETPASSWORDCHAR: {
        auto s = edit(h);
        return s ? s->passwordChar : 0;
    }
    case EM_SCROLLCARET:
    case EM_SETMARGINS: return 0;
    case EM_GETFIRSTVISIBLELINE: return 0;
    case EM_SETEVENTMASK: {
        auto s = edit(h);
        if (!s) return 0;
        DWORD old = s->eventMask;
        s->eventMask = static_cast<DWORD>(lp);
        return old;
    }
    case EM_GETEVENTMASK: {
        auto s = edit(h);
        return s ? s->eventMask : 0;
    }
    case EM_EXGETSEL: {
        auto s = edit(h);
        auto* r = reinterpret_cast<CHARRANGE*>(lp);
        if (!s || !r) return 0;
        r->cpMin = static_cast<LONG>(std::min(s->selStart, s->selEnd));
        r->cpMax = static_cast<LONG>(std::max(s->selStart, s->selEnd));
        return 0;
    }
    case EM_EXSETSEL: {
        auto* r = reinterpret_cast<CHARRANGE*>(lp);
        if (!r) return 0;
        // Goes through EM_SETSEL for its clamping and its meaning of -1; the answer is the larger
        // end after clamping.
        editWndProc(h, EM_SETSEL, static_cast<WPARAM>(r->cpMin), r->cpMax);
        auto s = edit(h);
        return s ? static_cast<LRESULT>(std::max(s->selStart, s->selEnd)) : 0;
    }
    case EM_EXLIMITTEXT:
        // Unlike EM_LIMITTEXT, zero here means 0x10000 characters.
        if (auto s = edit(h)) s->limit = lp ? static_cast<DWORD>(lp) : 0x10000;
        return 0;
    case EM_GETTEXTRANGE: {
        auto s = edit(h);
        auto* tr = reinterpret_cast<TEXTRANGEW*>(lp);
        if (!s || !tr || !tr->lpstrText) return 0;
        auto len = static_cast<LONG>(s->text.size());
        LONG a = std::clamp<LONG>(tr->chrg.cpMin, 0, len);
        // A negative cpMax means the end of the text, and b never falls below a: in a text of 5, 2
        // to 99 gives 3 characters. The caller's buffer needs one more place for the terminator.
        LONG b = tr->chrg.cpMax < 0 ? len : std::clamp<LONG>(tr->chrg.cpMax, a, len);
        std::wmemcpy(tr->lpstrText, s->text.data() + a, static_cast<std::size_t>(b - a));
        tr->lpstrText[b - a] = 0;
        return b - a;
    }
    case EM_GETSELTEXT: {
        auto s = edit(h);
        auto* buf = reinterpret_cast<wchar_t*>(lp);
        if (!s || !buf) return 0;
        // The message carries no buffer size, so the caller must provide the selection's length
        // plus one.
        std::wstring sel = selectedText(*s);
        std::wmemcpy(buf, sel.c_str(), sel.size() + 1);
        return static_cast<LRESULT>(sel.size());
    }
    case EM_GETTEXTLENGTHEX: {
        auto s = edit(h);
        return s ? static_cast<LRESULT>(s->text.size()) : 0;
    }
    case EM_SETBKGNDCOLOR: return static_cast<LRESULT>(GetSysColor(COLOR_WINDOW));
    case EM_SETCHARFORMAT:
    case EM_SETPARAFORMAT:
    case EM_SETTARGETDEVICE: return TRUE;
    case EM_GETCHARFORMAT:
    case EM_GETPARAFORMAT:
    case EM_HIDESELECTION: return 0;
    case EM_CANPASTE: return IsClipboardFormatAvailable(CF_UNICODETEXT);
    case EM_STREAMIN: {
        auto s = edit(h);
        auto* es = reinterpret_cast<EDITSTREAM*>(lp);
        if (!s || !es || !es->pfnCallback) return 0;
        // The bytes are gathered whole before decoding, as a character or an RTF word may be split
        // between two calls.
        std::string bytes;
        BYTE buf[4096];
        es->dwError = 0;
        for (;;) {
            LONG got = 0;
            DWORD err = es->pfnCallback(es->dwCookie, buf, static_cast<LONG>(sizeof buf), &got);
            if (err) {
                // Loading goes on after an error: what came in so far is still decoded and stored,
                // and dwError tells the caller.
                es->dwError = err;
                break;
            }
            if (got <= 0) break;
            bytes.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(std::min<LONG>(got, sizeof buf)));
            if (bytes.size() > kMaxStream) {
                es->dwError = static_cast<DWORD>(-16);
                break;
            }
        }
        // SF_RTF and SF_RTFNOOBJS both carry the RTF bit.
        kvo::user::RtfDocument rtf;
        if (wp & SF_RTF) rtf = kvo::user::readRtf(bytes);
        std::wstring text = (wp & SF_RTF)       ? rtf.text
                            : (wp & SF_UNICODE) ? fromUtf16(bytes)
                                                : kvo::win::fromAnsi(bytes);
        if (wp & SFF_SELECTION) {
            // Within the selection the limit applies and the document's tab stops are lost, as
            // replaceSelection clears them; the full load below ignores the limit and keeps them.
            replaceSelection(h, *s, text, false, true);
        } else {
            s->text = text;
            s->lineTabStops = std::move(rtf.lineTabStops);
            s->selStart = s->selEnd = 0;
            s->modified = false;
            s->canUndo = false;
            syncWindowText(h, *s);
            changed(h);
        }
        return static_cast<LRESULT>(text.size());
    }
    case EM_STREAMOUT: {
        auto s = edit(h);
        auto* es = reinterpret_cast<EDITSTREAM*>(lp);
        if (!s || !es || !es->pfnCallback) return 0;
        std::wstring text = (wp & SFF_SELECTION) ? selectedText(*s) : s->text;
        std::string bytes = (wp & SF_RTF)           ? kvo::user::textToRtf(text)
                            : (wp & SF_UNICODE)     ? toUtf16(text)
                                                    : kvo::win::toAnsi(text);
        es->dwError = 0;
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // 10000 bytes go out as 4096, 4096 and 1808. A callback that takes less gets the rest
            // next time, and one that takes nothing ends the loop.
            LONG chunk = static_cast<LONG>(std::min<std::size_t>(4096, bytes.size() - sent));
            LONG took = 0;
            DWORD err = es->pfnCallback(es->dwCookie,
                                        reinterpret_cast<LPBYTE>(bytes.data() + sent), chunk, &took);
            if (err) {
                es->dwError = err;
                break;
            }
            if (took <= 0) break;
            sent += static_cast<std::size_t>(std::min(took, chunk));
        }
        return static_cast<LRESULT>(sent);
    }
    case WM_COPY: {
        auto s = edit(h);
        if (s && s->rich) {
            if (s->selStart != s->selEnd) richCopy(h, selectedText(*s));
            return 0;
        }
        if (s && s->selStart != s->selEnd && !(styleOf(h) & ES_PASSWORD)) clipboardPutText(h, selectedText(*s));
        return 0;
    }
    case WM_CUT: {
        auto s = edit(h);
        if (!s || s->selStart == s->selEnd || (styleOf(h) & (ES_READONLY | ES_PASSWORD))) return 0;
        if (s->rich)
            richCopy(h, selectedText(*s));
        else
            clipboardPutText(h, selectedText(*s));
        // Comes after the copy because it collapses the selection.
        replaceSelection(h, *s, L"", true, true);
        return 0;
    }
    case WM_CLEAR: {
        auto s = edit(h);
        if (!s || s->selStart == s->selEnd || (styleOf(h) & ES_READONLY)) return 0;
        replaceSelection(h, *s, L"", true, true);
        return 0;
    }
    case WM_PASTE: {
        auto s = edit(h);
        if (!s || (styleOf(h) & ES_READONLY)) return 0;
        std::wstring text;
        if (!clipboardGetText(h, text)) return 0;
        // Judged on the whole text, before a single-line edit would cut it at its first line:
        // "12a" or a trailing line break refuses the paste altogether.
        if ((styleOf(h) & ES_NUMBER) &&
            !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
            MessageBeep(0);
            return 0;
        }
        replaceSelection(h, *s, text, true, true);
        return 0;
    }
    case WM_SETFOCUS: notifyParent(h, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: notifyParent(h, EN_KILLFOCUS); return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != h) SetFocus(h);
        return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT fills the whole control
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        auto s = edit(h);
        if (dc && s) {
            DWORD style = styleOf(h);
            // A read-only or disabled edit asks for its colours as a static does, so its default
            // background is the 3-D face rather than the window colour.
            bool grey = (style & ES_READONLY) || !IsWindowEnabled(h);
            // Also sets the text colour used below, so it must come before the drawing.
            HBRUSH back = controlBrush(h, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
            RECT r;
            GetClientRect(h, &r);
            if (back) FillRect(dc, &r, back);
            std::wstring shown = s->passwordChar ? std::wstring(s->text.size(), s->passwordChar) : s->text;
            RECT t{r.left + 1, r.top + 1, r.right - 1, r.bottom};
            UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
            UINT format = align | DT_NOPREFIX | DT_EXPANDTABS |
                          ((style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
            // Masked text holds no tabs or line breaks of its own, so the document's stops don't
            // apply.
            if (s->lineTabStops.empty() || s->passwordChar)
                drawControlText(h, dc, shown, t, format);
            else
                drawTabbedLines(h, dc, shown, t, s->lineTabStops);
        }
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SETFONT:
        if (auto s = edit(h)) s->font = reinterpret_cast<HFONT>(wp);
        return 0;
    case WM_GETFONT: {
        auto s = edit(h);
        // Null until WM_SETFONT; the drawing code then falls back to DEFAULT_GUI_FONT.
        return s ? reinterpret_cast<LRESULT>(s->font) : 0;
    }
    default: return DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace kvo::user::detail
