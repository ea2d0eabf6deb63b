// Windows and window classes: the handle table, class registration keyed by
// (module, name), creation and destruction, the parent/child/sibling tree,
// window longs, text, enable/show state and geometry.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <functional>
#include <unordered_map>

#include "internal.h"
#include "kvo/gdi/surface.h"
#include "kvo/win/module.h"

namespace kvo::user::detail {

// Keeps the in-process state behind the Win32 window calls: a table from handle to window record,
// the registered classes, and the parent, child, owner and z-order links. That state is guarded by
// this lock, which is recursive because exported functions call one another while holding it.
// Links are stored as handles and resolved through the table, so a link to a destroyed window
// resolves to nothing rather than to freed memory. Creation, destruction, showing and positioning
// go in steps: change the record under the lock, send messages, then look the handle up again,
// because a window procedure may have destroyed the window meanwhile. Focus and activation are
// kept per thread, outside the lock.
std::recursive_mutex& treeLock() {
    static auto* m = new std::recursive_mutex;  // never destroyed: threads may outlive statics
    return *m;
}

namespace {

// The windows map owns the window records; topLevel and the children lists hold bare handles.
// Classes are shared pointers because each window also holds its class, so dropping a class from
// the list does not free it under a living window.
struct Tree {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> topLevel;  // z-order, top first
    std::vector<std::shared_ptr<WndClass>> classes;
    // Advances by 4 per window, so handles run 0x10000, 0x10004, 0x10008 and so on.
    // GetDesktopWindow relies on this spacing for its own value.
    std::uintptr_t nextHandle = 0x10000;
    ATOM nextAtom = 0xC000;
    int unloadCallback = -1;
};

// Allocated once and never freed, like the lock, so that threads still running at process exit
// find it intact. Callers take treeLock before touching the contents.
Tree& tree() {
    static auto* t = new Tree;
    return *t;
}

}  // namespace

// Folds character by character, so the result has the length of the input. Class keys are stored
// in this form, which makes a lookup a plain string comparison.
std::wstring upper(std::wstring_view s) {
    std::wstring r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towupper(c));
    return r;
}

bool sameText(std::wstring_view a, std::wstring_view b) { return upper(a) == upper(b); }

// Copies at most size - 1 characters, ends the buffer with a null and returns the count without
// the null. "Button" into a buffer of 4 gives "But" and returns 3. A null buffer or a size below 1
// writes nothing and returns 0.
int copyText(const std::wstring& text, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    int n = std::min<int>(static_cast<int>(text.size()), size - 1);
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return n;
}

// The caller must hold treeLock for as long as it uses the returned pointer, since another thread
// could otherwise erase the record. An unknown or null handle gives null and leaves the last error
// alone.
Window* findWindow(HWND hwnd) {
    auto& t = tree();
    auto it = t.windows.find(hwnd);
    return it == t.windows.end() ? nullptr : it->second.get();
}

// The variant for API entry points: it also sets the last error, so a caller can simply return its
// failure value. Internal link walking uses findWindow to keep the last error untouched.
Window* checkWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Takes ownership of the state. If the window is already gone, the state is freed on return; if
// the window had one before, that one is replaced and freed.
void setControlState(HWND hwnd, std::unique_ptr<ControlState> state) {
    std::lock_guard g(treeLock());
    if (Window* w = findWindow(hwnd)) w->control = std::move(state);
}

// Works out how far the client area lies inside the window on each side. WS_CAPTION consists of
// the WS_BORDER and WS_DLGFRAME bits, so a captioned window without a sizing frame takes the 3
// pixel branch. WS_THICKFRAME with WS_CAPTION gives 4 on the left, right and bottom and 4 + 19 =
// 23 on top; adding WS_EX_CLIENTEDGE makes that 6 and 25.
RECT nonClientInsets(DWORD style, DWORD exStyle) {
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    if (exStyle & WS_EX_CLIENTEDGE) frame += 2;
    if (exStyle & WS_EX_STATICEDGE) frame += 1;
    int caption = 0;
    // Both bits of WS_CAPTION must be set; testing for a nonzero result would give a caption to a
    // window that has just a border.
    if ((style & WS_CAPTION) == WS_CAPTION) caption = (exStyle & WS_EX_TOOLWINDOW) ? 15 : 19;
    return RECT{frame, frame + caption, frame, frame};
}

namespace {

// Returns the list that holds this window in z-order, chosen by its current parent link. If the
// parent has already left the table it falls back to the top-level list, where removing the handle
// finds nothing and does no harm.
std::vector<HWND>& siblingList(Window* w) {
    if (w->parent) {
        Window* p = findWindow(w->parent);
        if (p) return p->children;
    }
    return tree().topLevel;
}

// Must run while w->parent still names the old parent, because the list to edit is found through
// that field.
void unlinkFromSiblings(Window* w) {
    auto& list = siblingList(w);
    list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

// Class lookup: the module's own class, then global classes, then the
// system's. Names compare case-insensitively; atoms match by value.
std::shared_ptr<WndClass> lookupClass(HINSTANCE module, LPCWSTR name) {
    auto& classes = tree().classes;
    // A class name whose value fits in 16 bits is an atom, not a pointer, and must not be read as
    // a string. The atom search ignores the module.
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& c : classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    std::wstring key = upper(name);
    // The scan goes on after a global or system match, because the module's own class may come
    // later in the list and takes precedence. Among several global matches the first registered
    // one is kept.
    std::shared_ptr<WndClass> global, system;
    for (auto& c : classes) {
        if (c->key != key) continue;
        if (c->system)
            system = c;
        else if (c->style & CS_GLOBALCLASS)
            global = global ? global : c;
        if (!c->system && c->module == module) return c;
    }
    return global ? global : system;
}

// A null module stands for the executable, so registering with null and looking up with the
// executable's handle meet at the same class.
HINSTANCE normalizeModule(HINSTANCE module) { return module ? module : GetModuleHandleW(nullptr); }

// Run when a module unloads, since its class procedures would then point into unmapped code.
// System classes stay. Windows still using a dropped class keep the record alive through their
// shared pointer.
void dropModuleClasses(HMODULE module) {
    std::lock_guard g(treeLock());
    auto& classes = tree().classes;
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const auto& c) { return !c->system && c->module == module; }),
                  classes.end());
}

// Checks the input, rejects duplicates, then stores copies of the strings so that the caller's
// structure may go away. Returns the new atom, or 0 with the last error set. The limits on the
// extra byte counts also keep the later conversions to an unsigned size from turning a negative
// number into a huge allocation.
ATOM registerClass(const WNDCLASSEXW& wc, bool system) {
    if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || !wc.lpfnWndProc ||
        wc.cbWndExtra < 0 || wc.cbClsExtra < 0 || wc.cbWndExtra > 40000 || wc.cbClsExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard g(treeLock());
    auto& t = tree();
    HINSTANCE module = normalizeModule(wc.hInstance);
    std::wstring key = upper(wc.lpszClassName);
    for (auto& c : t.classes) {
        // System and application classes are compared just within their own group, so an
        // application may register its own "Button", which lookupClass then prefers for that
        // module.
        if (c->key != key || c->system != system) continue;
        // A module's local class and a global class of the same module collide;
        // two modules' local classes do not.
        if (system || c->module == module || ((c->style & CS_GLOBALCLASS) && (wc.style & CS_GLOBALCLASS))) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WndClass>();
    c->name = wc.lpszClassName;
    c->key = key;
    // System classes belong to no module, so a lookup by module never takes one for a module's own
    // class.
    c->module = system ? nullptr : module;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->cbClsExtra = wc.cbClsExtra;
    c->cbWndExtra = wc.cbWndExtra;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) c->menuName = wc.lpszMenuName;
    c->atom = t.nextAtom++;
    // An atom has 16 bits, so the increment after 0xFFFF gives 0, which is the failure value of
    // registration. Numbering then starts again at 0xC000.
    if (t.nextAtom == 0) t.nextAtom = 0xC000;
    c->system = system;
    c->extra.assign(static_cast<std::size_t>(wc.cbClsExtra), 0);
    t.classes.push_back(c);
    return c->atom;
}

// The two string pointers lead into the class record itself, so they are good only while that
// class exists. cbSize is left as the caller set it.
void fillClassInfo(const WndClass& c, WNDCLASSEXW* wc) {
    wc->style = c.style;
    wc->lpfnWndProc = c.proc;
    wc->cbClsExtra = c.cbClsExtra;
    wc->cbWndExtra = c.cbWndExtra;
    wc->hInstance = c.module;
    wc->hIcon = c.icon;
    wc->hCursor = c.cursor;
    wc->hbrBackground = c.background;
    wc->lpszMenuName = c.menuName.empty() ? nullptr : c.menuName.c_str();
    wc->lpszClassName = c.name.c_str();
    wc->hIconSm = c.iconSm;
}

LRESULT send(HWND h, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageW(h, m, wp, lp); }

}  // namespace

void registerSystemClasses() {
    // Entry points that need the built-in classes call this first; call_once makes repeated calls
    // cheap and holds back other threads until the first registration has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // Registered outside the tree lock: the loader calls back holding its
        // own lock, then takes the tree lock.
        tree().unloadCallback = kvo::win::onModuleUnload(dropModuleClasses);
        // Passes the colour table to the drawing layer as a callback, which lets that layer
        // resolve system colour indexes without depending on this one.
        kvo::gdi::setSysColorResolver([](int i) { return static_cast<COLORREF>(GetSysColor(i)); });
        struct Def {
            const wchar_t* name;
            WNDPROC proc;
            int extra;
            UINT style;
        };
        const Def defs[] = {
            {L"#32770", dialogWndProc, DLGWINDOWEXTRA + 18, CS_SAVEBITS | CS_DBLCLKS},
            {L"Button", buttonWndProc, 0, CS_DBLCLKS | CS_PARENTDC},
            {L"Static", staticWndProc, 0, CS_DBLCLKS | CS_PARENTDC},
            {L"Edit", editWndProc, 0, CS_DBLCLKS | CS_PARENTDC},
            {L"ListBox", listBoxWndProc, 0, CS_DBLCLKS | CS_PARENTDC},
            {L"ComboBox", comboBoxWndProc, 0, CS_DBLCLKS | CS_PARENTDC},
            {L"SysListView32", listViewWndProc, 0, CS_DBLCLKS},
            {L"SysTabControl32", tabControlWndProc, 0, CS_DBLCLKS},
            {L"msctls_updown32", upDownWndProc, 0, 0},
            // Rich edits behave as multi-line edits until they have their own procedure.
            {L"RICHEDIT", editWndProc, 0, CS_DBLCLKS},
            {L"RichEdit20W", editWndProc, 0, CS_DBLCLKS},
        };
        for (const auto& d : defs) {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            // The global flag does not affect precedence here: lookupClass tests the system mark
            // first, so these remain the last choice.
            wc.style = d.style | CS_GLOBALCLASS;
            wc.lpfnWndProc = d.proc;
            wc.cbWndExtra = d.extra;
            wc.lpszClassName = d.name;
            // By Win32 convention a class background may be a system colour index plus one in
            // place of a brush handle. The added one keeps index 0 distinct from a null brush.
            if (d.proc == dialogWndProc) wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
            registerClass(wc, true);
        }
    });
}

// Removes a thread's windows without sending any messages, in contrast to destroyTree. The records
// are moved into a vector declared outside the locked block, so their destructors run after the
// lock is released.
void dropThreadWindows(DWORD threadId) {
    std::vector<std::unique_ptr<Window>> dead;
    {
        std::lock_guard g(treeLock());
        auto& t = tree();
        // Handles are collected first because erasing from the map inside the loop over it would
        // invalidate the iterator in use.
        std::vector<HWND> gone;
        for (auto& [h, w] : t.windows)
            if (w->threadId == threadId) gone.push_back(h);
        for (HWND h : gone) {
            auto it = t.windows.find(h);
            Window* w = it->second.get();
            unlinkFromSiblings(w);
            // Keeps the class's window count right; a count left too high would make
            // UnregisterClassW refuse the class for good.
            w->cls->windows--;
            releaseSurface(w);
            dead.push_back(std::move(it->second));
            t.windows.erase(it);
        }
        // Children of other threads under a dropped parent, and owned windows,
        // lose the link.
        for (auto& [h, w] : t.windows) {
            if (w->owner && !findWindow(w->owner)) w->owner = nullptr;
        }
    }
}

// Returns a reference so that callers can assign through it. Each thread has its own slot, so one
// thread cannot see or clear another's focus here.
HWND& threadFocus() {
    static thread_local HWND focus = nullptr;
    return focus;
}
HWND& threadActive() {
    static thread_local HWND active = nullptr;
    return active;
}

// Called during destruction so that neither slot of the calling thread keeps a dead handle.
void forgetFocusOn(HWND hwnd) {
    if (threadFocus() == hwnd) threadFocus() = nullptr;
    if (threadActive() == hwnd) threadActive() = nullptr;
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word: id 5 with
// code 1 gives 0x00010005. The id is therefore cut to 16 bits. A control without a parent notifies
// nobody.
void notifyParent(HWND ctl, WORD code) {
    HWND parent = GetParent(ctl);
    if (!parent) return;
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code), reinterpret_cast<LPARAM>(ctl));
}

}  // namespace kvo::user::detail

using namespace kvo::user::detail;

namespace kvo::user {
std::size_t windowCount() {
    std::lock_guard g(treeLock());
    return tree().windows.size();
}
namespace {
// MulDiv: the product divided with rounding half away from zero.
LONG mulDiv(LONG v, int mul, int div) {
    long long p = static_cast<long long>(v) * mul;
    return static_cast<LONG>(p >= 0 ? (p + div / 2) / div : -((-p + div / 2) / div));
}
}  // namespace
// A horizontal dialog unit is a quarter of the base width, and a vertical one an eighth of the
// base height, hence the divisors 4 and 8.
LONG dialogUnitsToPixelsX(LONG x) { return mulDiv(x, kDialogBaseUnitX, 4); }
LONG dialogUnitsToPixelsY(LONG y) { return mulDiv(y, kDialogBaseUnitY, 8); }
// Converts the four edges separately rather than position and size, so two rectangles that share
// an edge in dialog units still share it in pixels.
RECT dialogUnitsToPixels(const RECT& r) {
    return RECT{dialogUnitsToPixelsX(r.left), dialogUnitsToPixelsY(r.top), dialogUnitsToPixelsX(r.right),
                dialogUnitsToPixelsY(r.bottom)};
}
}  // namespace kvo::user

namespace {

// Screen position of a window's client origin.
POINT clientOrigin(Window* w) {
    POINT p{w->rect.left, w->rect.top};
    RECT nc = nonClientInsets(w->style, w->exStyle);
    p.x += nc.left;
    p.y += nc.top;
    if (w->parent) {
        if (Window* parent = findWindow(w->parent)) {
            POINT pp = clientOrigin(parent);
            p.x += pp.x;
            p.y += pp.y;
        }
    }
    return p;
}

void destroyTree(HWND hwnd);

}  // namespace

extern "C" {

// Widens the older structure and shares the Ex path. The older form has no small icon, so that
// field becomes null.
ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    registerSystemClasses();
    WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                   wc->hInstance,       wc->hIcon, wc->hCursor,     wc->hbrBackground, wc->lpszMenuName,
                   wc->lpszClassName,   nullptr};
    return registerClass(ex, false);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // cbSize tells which layout the caller was built with, so any other size is refused before the
    // remaining fields are read.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    registerSystemClasses();
    return registerClass(*wc, false);
}

// Removes a class of the given module by name or atom; system classes are skipped and so report as
// missing. A null name counts as atom 0, which is never assigned, and ends in the same error.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    std::lock_guard g(treeLock());
    auto& classes = tree().classes;
    HINSTANCE module = normalizeModule(instance);
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        auto& c = *it;
        if (c->system || c->module != module) continue;
        bool match = IS_INTRESOURCE(className)
                         ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                         : c->key == upper(className);
        if (!match) continue;
        // The count is raised in CreateWindowExW and lowered when a window leaves the table, so a
        // class in use cannot be removed this way.
        if (c->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

// Finds the class with the same precedence that CreateWindowExW uses, so the answer describes the
// class a new window would get. The strings in the result belong to the class record and must not
// be freed.
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc) {
    registerSystemClasses();
    if (!className || !wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard g(treeLock());
    auto c = lookupClass(normalizeModule(instance), className);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    fillClassInfo(*c, wc);
    return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* wc) {
    WNDCLASSEXW ex{};
    ex.cbSize = sizeof ex;
    if (!wc || !GetClassInfoExW(instance, className, &ex)) return FALSE;
    *wc = WNDCLASSW{ex.style,    ex.lpfnWndProc, ex.cbClsExtra,     ex.cbWndExtra,     ex.hInstance,
                    ex.hIcon,    ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

// Gives the name as spelled at registration, not the upper-case key.
int GetClassNameW(HWND hwnd, LPWSTR name, int size) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return 0;
    return copyText(w->cls->name, name, size);
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return 0;
    const WndClass& c = *w->cls;
    switch (index) {
    case GCL_STYLE: return c.style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_CBWNDEXTRA: return c.cbWndExtra;
    case GCL_CBCLSEXTRA: return c.cbClsExtra;
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.module);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCW_ATOM: return c.atom;
    default:
        // Indexes from zero up address the class's extra bytes, and the whole value must fit. With
        // 8 byte values and 12 extra bytes, index 4 is the last one accepted. The copy goes
        // through memcpy because the index need not be aligned.
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
            ULONG_PTR v;
            std::memcpy(&v, c.extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Changes the class record shared by its windows and returns the old value. Size, module and atom
// are not settable and fall through to the invalid index error.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return 0;
    WndClass& c = *w->cls;
    ULONG_PTR old = 0;
    switch (index) {
    case GCL_STYLE: old = c.style; c.style = static_cast<UINT>(value); break;
    // Affects windows created from now on: CreateWindowExW copies the procedure into the window,
    // so existing ones keep theirs.
    case GCLP_WNDPROC: old = reinterpret_cast<ULONG_PTR>(c.proc); c.proc = reinterpret_cast<WNDPROC>(value); break;
    case GCLP_HICON: old = reinterpret_cast<ULONG_PTR>(c.icon); c.icon = reinterpret_cast<HICON>(value); break;
    case GCLP_HCURSOR: old = reinterpret_cast<ULONG_PTR>(c.cursor); c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HBRBACKGROUND:
        old = reinterpret_cast<ULONG_PTR>(c.background);
        c.background = reinterpret_cast<HBRUSH>(value);
        break;
    default:
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
            std::memcpy(&old, c.extra.data() + index, sizeof old);
            std::memcpy(c.extra.data() + index, &value, sizeof value);
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

// Builds and links the record under the lock, then sends WM_NCCREATE, WM_CREATE, WM_SIZE and
// WM_MOVE, notifies the parent and finally shows the window. The handle is in the table before the
// first message, so a procedure can use it from WM_NCCREATE on. Returns null if the class or
// parent is unusable, a handler refuses, or the window is gone by the end.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    registerSystemClasses();
    ensureThreadQueue();
    HWND hwnd;
    {
        std::lock_guard g(treeLock());
        if (!className) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        auto cls = lookupClass(normalizeModule(instance), className);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A message-only window is handled as an ordinary top-level window without an owner.
        if (parent == HWND_MESSAGE) parent = nullptr;
        Window* parentWindow = parent ? findWindow(parent) : nullptr;
        if (parent && !parentWindow) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A child's position and lifetime depend on its parent, so a child without one is refused.
        if ((style & WS_CHILD) && !parentWindow) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        auto& t = tree();
        hwnd = reinterpret_cast<HWND>(t.nextHandle);
        t.nextHandle += 4;  // handles grow monotonically: no early reuse
        w->handle = hwnd;
        w->cls = cls;
        w->proc = cls->proc;
        // Visibility is held back until the end. ShowWindow then sees a change from hidden to
        // visible and sends the messages that go with it.
        w->style = style & ~WS_VISIBLE;
        w->exStyle = exStyle;
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child window the menu argument carries the control id, the one GetDlgItem
            // searches for.
            w->id = reinterpret_cast<LONG_PTR>(menu);
        } else if (parentWindow) {
            // The owner of a top-level window is always a top-level window.
            HWND o = parent;
            // Climbs from the given window to its root, so passing a button as the parent of a
            // popup makes the button's top-level window the owner.
            while (Window* ow = findWindow(o)) {
                if (!ow->parent) break;
                o = ow->parent;
            }
            w->owner = o;
        }
        if ((w->style & WS_CAPTION) == WS_CAPTION && !(w->style & WS_CHILD)) w->style |= WS_CLIPSIBLINGS;
        w->instance = instance;
        // Resource ids in place of a title are not resolved; the text then stays empty.
        if (windowName && !IS_INTRESOURCE(windowName)) w->text = windowName;
        // A default x also discards y for a top-level window, while a child keeps the y it was
        // given.
        if (x == CW_USEDEFAULT) {
            x = 0;
            if (!(style & WS_CHILD)) y = 0;
        }
        // A default width also replaces the height. 1440 by 810 is three quarters of the 1920 by
        // 1080 screen that GetSystemMetrics reports.
        if (width == CW_USEDEFAULT) {
            width = (style & WS_CHILD) ? 0 : 1440;
            height = (style & WS_CHILD) ? 0 : 810;
        }
        // Negative sizes become zero so that right and bottom never lie before left and top.
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->threadId = GetCurrentThreadId();
        w->extra.assign(static_cast<std::size_t>(cls->cbWndExtra), 0);
        cls->windows++;
        if (w->parent)
            parentWindow->children.push_back(hwnd);  // new children go to the bottom: tab order is creation order
        else
            t.topLevel.insert(t.topLevel.begin(), hwnd);
        t.windows.emplace(hwnd, std::move(w));
    }
    // Carries the resolved position and size but the style as requested, so a handler can still
    // see WS_VISIBLE although the record does not have it yet.
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x,
                     static_cast<LONG>(style), windowName, className, exStyle};
    // A refusal here comes before the window counts as created, so destroyTree skips WM_DESTROY
    // and sends just WM_NCDESTROY.
    if (!send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        destroyTree(hwnd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    {
        std::lock_guard g(treeLock());
        // Set before WM_CREATE is sent, so that a window whose WM_CREATE fails still receives
        // WM_DESTROY and can release what it had set up.
        if (Window* w = findWindow(hwnd)) w->created = true;
    }
    if (send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The WM_CREATE handler may have destroyed the window and still returned success.
    if (!IsWindow(hwnd)) return nullptr;
    RECT client{};
    RECT wr{};
    GetClientRect(hwnd, &client);
    {
        std::lock_guard g(treeLock());
        if (Window* w = findWindow(hwnd)) wr = w->rect;
    }
    send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    {
        POINT o{0, 0};
        std::lock_guard g(treeLock());
        if (Window* w = findWindow(hwnd)) {
            // WM_MOVE reports the client origin, not the window corner: a rect at (100, 50) with
            // insets 4 and 23 is announced as (104, 73).
            RECT nc = nonClientInsets(w->style, w->exStyle);
            o = POINT{wr.left + nc.left, wr.top + nc.top};
        }
        send(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
    }
    if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY) && parent)
        send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(reinterpret_cast<ULONG_PTR>(menu))),
             reinterpret_cast<LPARAM>(hwnd));
    // Showing a child must not take activation away from the window it lives in.
    if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNOACTIVATE : SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// Only the thread that created a window may destroy it. Owned windows go first, then focus and
// activation move elsewhere, and destroyTree sends the final messages and removes the records. The
// order matters because finding the focus among descendants needs the tree links intact.
BOOL DestroyWindow(HWND hwnd) {
    HWND parent = nullptr;
    bool notify = false;
    LONG_PTR id = 0;
    std::vector<HWND> owned;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        if (w->threadId != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls this again for a window already on its way out gets success,
        // without a second round of messages.
        if (w->destroying) return TRUE;
        parent = w->parent;
        id = w->id;
        notify = parent && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
        // Collected before any are destroyed, since each destruction changes the map. An owned
        // window of another thread is refused by the thread check above and merely loses its owner
        // link in destroyTree.
        for (auto& [h, other] : tree().windows)
            if (other->owner == hwnd && !other->destroying) owned.push_back(h);
    }
    if (notify) send(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)), reinterpret_cast<LPARAM>(hwnd));
    for (HWND o : owned) DestroyWindow(o);
    // Hide first; focus leaves the window and its descendants for the parent.
    {
        std::lock_guard g(treeLock());
        if (Window* w = findWindow(hwnd)) w->style &= ~WS_VISIBLE;
    }
    HWND focus = threadFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
        // The parent is checked again because the notification and the owned windows' handlers ran
        // in between.
        HWND next = parent && IsWindow(parent) ? parent : nullptr;
        SetFocus(next);
    }
    if (threadActive() == hwnd) {
        HWND owner = GetWindow(hwnd, GW_OWNER);
        // Cleared before the owner is activated, so the dying window is not left recorded as
        // active when there is no owner to take over.
        threadActive() = nullptr;
        if (owner && IsWindow(owner)) SetActiveWindow(owner);
    }
    destroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard g(treeLock());
    return findWindow(hwnd) != nullptr;
}

// True for descendants at any depth but not for the window itself, so callers that mean "this
// window or below" compare for equality as well.
BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    while (w && w->parent) {
        if (w->parent == parent) return TRUE;
        w = findWindow(w->parent);
    }
    return FALSE;
}

// For a popup the result is the owner, not a parent. An overlapped window gives null even if it
// has an owner. If both style bits are set, WS_CHILD decides.
HWND GetParent(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        while (w->parent) w = findWindow(w->parent);
        return w->handle;
    // Alternates between climbing to the root and stepping to its owner until a root has no living
    // owner. From a button in a dialog owned by a main window, the result is the main window.
    case GA_ROOTOWNER:
        for (;;) {
            while (w->parent) w = findWindow(w->parent);
            if (!w->owner || !findWindow(w->owner)) return w->handle;
            w = findWindow(w->owner);
        }
    default: return nullptr;
    }
}

// Moves the window to the top of its new sibling list and returns the former parent, with the
// desktop handle standing for none. Its rect is not converted: the same numbers now count from the
// new parent's client origin, or from the screen if the new parent is null.
HWND SetParent(HWND hwnd, HWND newParent) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return nullptr;
    Window* np = newParent ? checkWindow(newParent) : nullptr;
    if (newParent && !np) return nullptr;
    // No cycles: the new parent may not be the window or one of its descendants.
    for (Window* a = np; a; a = a->parent ? findWindow(a->parent) : nullptr)
        if (a == w) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    HWND old = w->parent ? w->parent : GetDesktopWindow();
    // Has to come before the parent link changes, as the old sibling list is found through that
    // link.
    unlinkFromSiblings(w);
    w->parent = newParent;
    if (np) {
        // Keeps the style in step with the link, since GetParent, GetDlgCtrlID and ShowWindow go
        // by WS_CHILD.
        w->style = (w->style & ~WS_POPUP) | WS_CHILD;
        np->children.insert(np->children.begin(), hwnd);
    } else {
        w->style &= ~WS_CHILD;
        tree().topLevel.insert(tree().topLevel.begin(), hwnd);
    }
    return old;
}

// Never a handle of a real window: those are multiples of 4.
HWND GetDesktopWindow() { return reinterpret_cast<HWND>(0x10002); }

// Sibling lists run from top to bottom, so "next" means the window below and "previous" the one
// above. At either end the result is null.
HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_ENABLEDPOPUP) return nullptr;
    auto& list = siblingList(w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetTopWindow(HWND hwnd) {
    std::lock_guard g(treeLock());
    if (!hwnd || hwnd == GetDesktopWindow()) return tree().topLevel.empty() ? nullptr : tree().topLevel.front();
    Window* w = checkWindow(hwnd);
    if (!w || w->children.empty()) return nullptr;
    return w->children.front();
}

// Lists all descendants first, each parent before its children, then calls back with the lock
// released so that the callback may create or destroy windows. Handles that died meanwhile are
// skipped. The result is TRUE even when the callback stops the enumeration or the parent is
// unknown.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> all;
    {
        std::lock_guard g(treeLock());
        // A std::function because the lambda has to call itself for each level.
        std::function<void(Window*)> walk = [&](Window* w) {
            for (HWND c : w->children) {
                all.push_back(c);
                if (Window* cw = findWindow(c)) walk(cw);
            }
        };
        if (Window* p = findWindow(parent)) walk(p);
    }
    for (HWND h : all)
        if (IsWindow(h) && !proc(h, param)) break;
    return TRUE;
}

// Searches one level, top to bottom, and returns the first match. Null for class or title matches
// anything. The title must match exactly, including case, and is compared with the stored text
// without sending a message.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    std::lock_guard g(treeLock());
    std::vector<HWND>* list = &tree().topLevel;
    if (parent && parent != GetDesktopWindow()) {
        Window* p = checkWindow(parent);
        if (!p) return nullptr;
        list = &p->children;
    }
    // Matching starts below childAfter, which allows a loop to pass in the previous result. If
    // childAfter is not in this list, nothing is found.
    bool started = childAfter == nullptr;
    for (HWND h : *list) {
        if (!started) {
            started = h == childAfter;
            continue;
        }
        Window* w = findWindow(h);
        if (!w) continue;
        if (className) {
            bool ok = IS_INTRESOURCE(className)
                          ? w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                          : w->cls->key == upper(className);
            if (!ok) continue;
        }
        if (windowName && w->text != windowName) continue;
        return h;
    }
    return nullptr;
}

// Looks at direct children only, from the top down, so with duplicate ids the one highest in
// z-order wins.
HWND GetDlgItem(HWND dlg, int id) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(dlg);
    if (!w) return nullptr;
    for (HWND c : w->children) {
        Window* cw = findWindow(c);
        if (cw && static_cast<int>(cw->id) == id) return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    // Only children have an id; for others the menu argument meant something else at creation, so
    // the answer is 0.
    if (!w || !(w->style & WS_CHILD)) return 0;
    return static_cast<int>(w->id);
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return 0;
    switch (index) {
    // The cast to a signed 32-bit value extends the sign, so a style with WS_POPUP, the highest
    // bit, comes back negative in 64 bits. Casting to DWORD recovers the bits.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_ID: return w->id;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    default:
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Reads 4 bytes of extra storage rather than a pointer's width, so the last 4 bytes remain
// reachable: with 4 extra bytes index 0 works here but fails in the 64-bit GetWindowLongPtrW.
// Negative indexes go through that function and lose the upper half of a pointer.
LONG GetWindowLongW(HWND hwnd, int index) {
    if (index >= 0) {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return 0;
        if (static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

// Stores the value under the lock, then reports style changes once it is released. Writing a style
// sets just the bits: toggling WS_VISIBLE here does not send the messages that ShowWindow would.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    DWORD oldStyle = 0, newStyle = 0;
    bool styleChange = false;
    LONG_PTR old = 0;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return 0;
        switch (index) {
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
            old = static_cast<LONG>(field);
            oldStyle = field;
            newStyle = static_cast<DWORD>(value);
            field = newStyle;
            styleChange = true;
            break;
        }
        case GWLP_ID: old = w->id; w->id = value; break;
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            // Null is refused before the store, so the window keeps a procedure that can be
            // called.
            if (!value) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            w->proc = reinterpret_cast<WNDPROC>(value);
            break;
        case GWLP_USERDATA: old = w->userData; w->userData = value; break;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // Changes the owner of a top-level window. A child keeps its parent; moving it takes
            // SetParent, which also updates the sibling lists.
            if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
            break;
        default:
            if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                std::memcpy(&old, w->extra.data() + index, sizeof old);
                std::memcpy(w->extra.data() + index, &value, sizeof value);
                break;
            }
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
    }
    if (styleChange && oldStyle != newStyle) {
        // Laid out like STYLESTRUCT, old style first, because the receiver reads it through
        // lParam. It lives on the stack, so it is valid only during the send.
        struct {
            DWORD styleOld, styleNew;
        } ss{oldStyle, newStyle};
        send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    }
    // A return of 0 may simply be the old value. Clearing the error lets the caller tell that
    // apart from a failure.
    SetLastError(0);
    return old;
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    if (index >= 0) {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return 0;
        if (static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

// Goes through WM_SETTEXT so that the window's own procedure decides what its text is. Null is
// sent as an empty string, so handlers need not check for it.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return static_cast<BOOL>(send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int size) {
    if (!text || size <= 0) return 0;
    // Ends the buffer up front, so the caller has a proper empty string even if the handle is
    // invalid or the procedure writes nothing.
    text[0] = 0;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND hwnd) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(send(hwnd, WM_GETTEXTLENGTH));
}

// Returns whether the window was disabled before, not whether the call worked.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        // Equal values mean the window is already in the requested state, so no message is sent:
        // disabling a disabled window compares true with true and returns TRUE.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
        HWND focus = threadFocus();
        // A disabled window must not keep the keyboard, and that holds for the controls inside it
        // too.
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    }
    send(hwnd, WM_ENABLE, enable ? TRUE : FALSE);
    return wasDisabled;
}

// Looks at the window's own bit; a disabled ancestor does not count.
BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    return w && !(w->style & WS_DISABLED);
}

// Updates the minimize and maximize bits, then lets SetWindowPos switch visibility, and finally
// settles activation and focus. Returns whether the window was visible before. The rect is not
// changed for minimized or maximized windows.
BOOL ShowWindow(HWND hwnd, int cmd) {
    bool wasVisible;
    bool child;
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
        if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE)
            w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        else if (cmd == SW_MAXIMIZE)
            w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL)
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
    bool show = cmd != SW_HIDE;
    // Showing a visible window or hiding a hidden one sends no WM_SHOWWINDOW, though activation
    // below still applies.
    if (show != wasVisible) {
        send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE);
        if (!IsWindow(hwnd)) return wasVisible;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                         (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
    bool activate = show && !child &&
                    (cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWMAXIMIZED ||
                     cmd == SW_SHOWDEFAULT);
    if (activate) SetActiveWindow(hwnd);
    if (!show) {
        HWND focus = threadFocus();
        // A hidden child hands the focus to its parent; a hidden top-level window leaves the
        // thread without focus.
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(child ? GetParent(hwnd) : nullptr);
    }
    return wasVisible;
}

// Every window up the chain must have WS_VISIBLE, so a child with the bit set still counts as
// invisible inside a hidden parent.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
        w = findWindow(w->parent);
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND hwnd) {
    std::lock_guard g(treeLock());
    Window* w = findWindow(hwnd);
    return w && (w->style & WS_MAXIMIZE);
}

// Works in three steps: fill in a WINDOWPOS, let the window edit it through WM_WINDOWPOSCHANGING,
// then apply it and report with WM_WINDOWPOSCHANGED. The lock is released around both messages,
// and the window is looked up again after the first.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS pos{hwnd, insertAfter, x, y, cx, cy, flags};
    {
        std::lock_guard g(treeLock());
        Window* w = checkWindow(hwnd);
        if (!w) return FALSE;
        // Ignored coordinates are replaced by the current ones, so the handler sees real geometry
        // and the rect computed below comes out unchanged.
        if (flags & SWP_NOMOVE) {
            pos.x = w->rect.left;
            pos.y = w->rect.top;
        }
        if (flags & SWP_NOSIZE) {
            pos.cx = w->rect.right - w->rect.left;
            pos.cy = w->rect.bottom - w->rect.top;
        }
        if (!(flags & SWP_NOZORDER) && insertAfter && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST &&
            insertAfter != HWND_NOTOPMOST) {
            Window* a = findWindow(insertAfter);
            // Z-order exists just among siblings, so the reference window must have the same
            // parent.
            if (!a || a->parent != w->parent) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
        }
    }
    if (!(flags & SWP_NOSENDCHANGING)) send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    bool moved = false, sized = false, changed = false;
    {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        // Built from pos, not from the arguments, so that changes made by the WM_WINDOWPOSCHANGING
        // handler take effect.
        RECT r{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
        moved = r.left != w->rect.left || r.top != w->rect.top;
        sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
                (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
        w->rect = r;
        // The surface depends on the window's size, so a plain move keeps it.
        if (sized) releaseSurface(w);
        if (!(pos.flags & SWP_NOZORDER) && pos.hwndInsertAfter != hwnd) {
            auto& list = siblingList(w);
            // The handle is taken out before the target is located, so its old slot does not shift
            // the result. Moving A after C in A, B, C gives B, C and then B, C, A.
            list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
            HWND after = pos.hwndInsertAfter;
            if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
                list.insert(list.begin(), hwnd);
            else if (after == HWND_BOTTOM)
                list.push_back(hwnd);
            else {
                auto it = std::find(list.begin(), list.end(), after);
                // The reference window may have vanished or been changed by the handler; the
                // window then goes to the bottom.
                list.insert(it == list.end() ? list.end() : it + 1, hwnd);
            }
            changed = true;
        }
        if (pos.flags & SWP_SHOWWINDOW) {
            changed |= !(w->style & WS_VISIBLE);
            w->style |= WS_VISIBLE;
        }
        if (pos.flags & SWP_HIDEWINDOW) {
            changed |= (w->style & WS_VISIBLE) != 0;
            w->style &= ~WS_VISIBLE;
        }
    }
    if (moved || sized || changed || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) {
        // Tells the receiver what stayed the same, so it can skip moving or resizing work.
        if (!moved) pos.flags |= SWP_NOMOVE;
        if (!sized) pos.flags |= SWP_NOSIZE;
        send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        if (!(flags & SWP_NOREDRAW) && (sized || (flags & SWP_SHOWWINDOW))) InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Read again because the handlers may have changed the style or destroyed the window. For a
    // destroyed one the result is 0, which lacks WS_VISIBLE and so prevents activation.
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    if (!(flags & SWP_NOACTIVATE) && !(style & WS_CHILD) && (style & WS_VISIBLE)) SetActiveWindow(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is not passed, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w || !rect) return FALSE;
    // A child's rect is shifted by its parent's client origin, not its own, because that is what
    // it is measured from.
    RECT r = w->rect;
    if (w->parent) {
        if (Window* p = findWindow(w->parent)) {
            POINT o = clientOrigin(p);
            OffsetRect(&r, o.x, o.y);
        }
    }
    *rect = r;
    return TRUE;
}

// The result starts at (0, 0), so right and bottom are the width and height. A window 10 pixels
// high with insets 23 and 4 would give -17, which becomes 0.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w || !rect) return FALSE;
    RECT nc = nonClientInsets(w->style, w->exStyle);
    LONG cx = (w->rect.right - w->rect.left) - nc.left - nc.right;
    LONG cy = (w->rect.bottom - w->rect.top) - nc.top - nc.bottom;
    *rect = RECT{0, 0, std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w || !point) return FALSE;
    POINT o = clientOrigin(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w || !point) return FALSE;
    POINT o = clientOrigin(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Null or the desktop handle on either side means screen coordinates, whose origin stays (0, 0).
// With client origins (104, 73) and (4, 23) every point moves by (100, 50).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    std::lock_guard g(treeLock());
    POINT a{0, 0}, b{0, 0};
    if (from && from != GetDesktopWindow()) {
        Window* w = checkWindow(from);
        if (!w) return 0;
        a = clientOrigin(w);
    }
    if (to && to != GetDesktopWindow()) {
        Window* w = checkWindow(to);
        if (!w) return 0;
        b = clientOrigin(w);
    }
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Two windows with the same origin return 0, just as a failure does; the cleared error marks
    // the success.
    SetLastError(0);
    // The offsets are packed as 16-bit halves, so a negative one has to be read back as a signed
    // short.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Goes from the wanted client area to the window rect. With a sizing frame and a caption, (0, 0,
// 200, 100) becomes (-4, -23, 204, 104). A menu adds 19 on top, the same height as SM_CYMENU.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    RECT nc = nonClientInsets(style, exStyle);
    rect->left -= nc.left;
    rect->top -= nc.top + (menu ? 19 : 0);
    rect->right += nc.right;
    rect->bottom += nc.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    std::lock_guard g(treeLock());
    Window* w = checkWindow(hwnd);
    if (!w) return 0;
    if (processId) *processId = GetCurrentProcessId();
    return w->threadId;
}

// The point is in the parent's client coordinates, as are the child rects. Hidden and disabled
// children count too, and the search goes one level deep. A point on no child gives the parent
// itself; one outside the client area gives null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
    std::lock_guard g(treeLock());
    Window* p = checkWindow(parent);
    if (!p) return nullptr;
    RECT client;
    GetClientRect(parent, &client);
    if (!PtInRect(&client, pt)) return nullptr;
    for (HWND c : p->children) {
        Window* cw = findWindow(c);
        if (cw && PtInRect(&cw->rect, pt)) return c;
    }
    return parent;
}

// Takes the topmost visible window under the point and descends through visible children until
// none contains it. A disabled window is still found.
HWND WindowFromPoint(POINT pt) {
    std::lock_guard g(treeLock());
    for (HWND h : tree().topLevel) {
        Window* w = findWindow(h);
        if (!w || !(w->style & WS_VISIBLE) || !PtInRect(&w->rect, pt)) continue;
        HWND cur = h;
        for (;;) {
            // Converted afresh from the screen point at each level, because child rects are
            // relative to the client origin of the current window.
            POINT local = pt;
            ScreenToClient(cur, &local);
            Window* cw = findWindow(cur);
            HWND next = nullptr;
            for (HWND c : cw->children) {
                Window* ch = findWindow(c);
                if (ch && (ch->style & WS_VISIBLE) && PtInRect(&ch->rect, local)) {
                    next = c;
                    break;
                }
            }
            if (!next) return cur;
            cur = next;
        }
    }
    return nullptr;
}

// Fixed values for one 1920 by 1080 monitor. The caption, border, frame and edge sizes repeat the
// numbers in nonClientInsets, so a change there has to be made here too, or applications will
// compute layouts that do not fit.
int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXMAXIMIZED: case SM_CXVIRTUALSCREEN: return 1920;
    case SM_CYSCREEN: case SM_CYMAXIMIZED: case SM_CYVIRTUALSCREEN: return 1080;
    case SM_CYFULLSCREEN: return 1080 - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return 17;
    case SM_CYVTHUMB: case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

DWORD GetSysColor(int index) {
    // The classic scheme.
    static const COLORREF colors[] = {
        RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
        RGB(236, 233, 216),
    };
    // The table is ordered by the COLOR_ constants, so entries cannot be reordered. An index out
    // of range gives 0, which is also the value for black.
    if (index < 0 || index >= static_cast<int>(std::size(colors))) return 0;
    return colors[index];
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > COLOR_MENUBAR) return nullptr;
    static HBRUSH brushes[COLOR_MENUBAR + 1] = {};
    static std::once_flag once;
    // Creates all the brushes on first use, after which every call for an index returns the same
    // shared handle.
    std::call_once(once, [] {
        for (int i = 0; i <= COLOR_MENUBAR; ++i) brushes[i] = kvo::gdi::createSystemBrush(GetSysColor(i));
    });
    return brushes[index];
}

}  // extern "C"

namespace {

// WM_DESTROY goes to the window and then to its children; WM_NCDESTROY
// reaches the children before their parent. The window leaves the table
// after its WM_NCDESTROY.
void destroyTree(HWND hwnd) {
    std::vector<HWND> children;
    DWORD threadId = 0;
    bool created;
    {
        std::lock_guard g(treeLock());
        Window* w = findWindow(hwnd);
        if (!w || w->destroying) return;
        // Marked before any message goes out, so a handler that destroys the window again returns
        // early. The child list is copied for a similar reason: handlers and the recursion below
        // change the original.
        w->destroying = true;
        created = w->created;
        threadId = w->threadId;
        children = w->children;
    }
    if (created) send(hwnd, WM_DESTROY);
    for (HWND c : children) destroyTree(c);
    send(hwnd, WM_NCDESTROY);
    // Done after the last message, as a handler could have set the focus back to this window.
    forgetFocusOn(hwnd);
    removeWindowFromQueues(hwnd, threadId);
    std::unique_ptr<Window> dead;
    {
        std::lock_guard g(treeLock());
        auto& t = tree();
        // Looked up again because the lock was free while the messages ran, and the record may
        // have been removed meanwhile.
        auto it = t.windows.find(hwnd);
        if (it == t.windows.end()) return;
        Window* w = it->second.get();
        unlinkFromSiblings(w);
        w->cls->windows--;
        // Owned windows that outlive this one must not keep a handle to it, since GetWindow and
        // GetParent return the owner as stored.
        for (auto& [h, other] : t.windows)
            if (other->owner == hwnd) other->owner = nullptr;
        releaseSurface(w);
        // Moved to a variable outside the locked block, so the record and its control state are
        // destroyed after the lock is released.
        dead = std::move(it->second);
        t.windows.erase(it);
    }
    threadWindowsChanged(threadId);
}

}  // namespace
