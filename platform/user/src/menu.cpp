// Menus and accelerator tables. Menus exist as data: items with ids, texts,
// states and popups. TrackPopupMenu asks the modal responder which command
// the user picks; the choice reaches the owner window as WM_COMMAND.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "internal.h"
#include "kvo/win/resource.h"

namespace kvo::user::detail {
namespace {

// One entry of a menu. A popup entry keeps its submenu handle in popup and leaves id at 0, so
// submenus are found through popup and commands through id.
struct MenuItemData {
    UINT flags = 0;  // MF_* state and kind bits
    UINT_PTR id = 0;
    std::wstring text;
    HMENU popup = nullptr;
    // For owner-drawn items InsertMenuW stores the caller's text argument here as a plain number,
    // without reading through it.
    ULONG_PTR data = 0;
};

struct Menu {
    std::vector<MenuItemData> items;
    bool popup = false;
};

struct AccelTable {
    std::vector<ACCEL> entries;
};

// Process-wide store behind the menu and accelerator handles; lock guards the other members. It is
// a plain std::mutex, so code holding it must not call a function that takes it again.
struct Tables {
    std::mutex lock;
    std::unordered_map<HMENU, std::unique_ptr<Menu>> menus;
    std::unordered_map<HACCEL, AccelTable> accels;
    // Menus and accelerator tables draw from this one counter in steps of 4: the first handle made
    // is 0x20000 and the second 0x20004, whichever kind asks. Destroying an object does not give
    // its number back.
    std::uintptr_t next = 0x20000;
};

Tables& tables() {
    // Allocated once and not freed, so the store is still there for calls made while static
    // objects are being destroyed at exit.
    static auto* t = new Tables;
    return *t;
}

// Call with the lock held. The pointer is good for as long as the lock stays held, because
// DestroyMenu on another thread can erase the Menu afterwards.
Menu* menuOf(HMENU h) {
    auto& m = tables().menus;
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second.get();
}

HMENU newMenu(bool popup) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    auto h = reinterpret_cast<HMENU>(t.next);
    t.next += 4;
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    t.menus.emplace(h, std::move(m));
    return h;
}

// The item a (position or command) reference names; searches popups for
// commands as Windows does. Lock held.
MenuItemData* findItem(HMENU h, UINT ref, UINT flags, HMENU* owner = nullptr) {
    Menu* m = menuOf(h);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (ref >= m->items.size()) return nullptr;
        if (owner) *owner = h;
        // This points into the items vector, so an insert or erase in that menu invalidates it.
        // Callers finish with it inside one hold of the lock.
        return &m->items[ref];
    }
    for (auto& it : m->items) {
        // Popup entries carry id 0 and would otherwise answer a search for command 0, so they are
        // passed over and their submenu is searched instead.
        if (!(it.flags & MF_POPUP) && it.id == ref) {
            // The match may sit in a nested popup rather than in the menu first passed in;
            // RemoveMenu needs the real holder to erase from the right vector.
            if (owner) *owner = h;
            return &it;
        }
        if (it.popup)
            if (auto* sub = findItem(it.popup, ref, flags, owner)) return sub;
    }
    return nullptr;
}

// Turns parsed template items into live menus, depth first. Call it without the lock, since
// newMenu and AppendMenuW both take it.
HMENU buildMenu(const std::vector<kvo::res::MenuItem>& items, bool popup, int depth) {
    HMENU h = newMenu(popup);
    for (const auto& item : items) {
        if (item.flags & MF_POPUP) {
            // The submenu has to exist before its entry is appended, because InsertMenuW refuses
            // MF_POPUP with an unknown handle. At kMaxDepth an empty popup takes the place of the
            // children, which bounds the recursion.
            HMENU sub = depth < kvo::res::MenuTemplate::kMaxDepth ? buildMenu(item.children, true, depth + 1)
                                                                   : newMenu(true);
            AppendMenuW(h, (item.flags & ~MF_POPUP) | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
        } else {
            AppendMenuW(h, item.flags, item.id, item.flags & MF_SEPARATOR ? nullptr : item.text.c_str());
        }
    }
    return h;
}

}  // namespace
}  // namespace kvo::user::detail

using namespace kvo::user::detail;

extern "C" {

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    // The submenu handles are copied out and destroyed after the inner scope ends: the recursive
    // call takes the same mutex and would block on it here.
    std::vector<HMENU> popups;
    {
        auto& t = tables();
        std::lock_guard g(t.lock);
        Menu* m = menuOf(menu);
        if (!m) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        for (auto& it : m->items)
            if (it.popup) popups.push_back(it.popup);
        t.menus.erase(menu);
    }
    for (HMENU p : popups) DestroyMenu(p);  // popups go with their menu
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard g(tables().lock);
    return menuOf(menu) != nullptr;
}

// Adds an item in front of the one that position names. With MF_POPUP, id is really a submenu
// handle and has to name an existing menu.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    Menu* m = menuOf(menu);
    if (!m || ((flags & MF_POPUP) && !menuOf(reinterpret_cast<HMENU>(id)))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    MenuItemData item;
    // MF_BYPOSITION says how to read position and is no property of the item, so it is not stored.
    item.flags = flags & ~(MF_BYPOSITION);
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(id);
    else
        item.id = id;
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) item.text = text;
    if (flags & MF_OWNERDRAW) item.data = reinterpret_cast<ULONG_PTR>(text);
    std::size_t at = m->items.size();
    if (position != static_cast<UINT>(-1)) {
        if (flags & MF_BYPOSITION) {
            // A position past the end is pulled back to the end: position 9 in a menu of 3 items
            // inserts at index 3.
            at = std::min<std::size_t>(position, m->items.size());
        } else {
            // By command, this looks at the menu's own items and not into popups. Without a match
            // find_if gives end(), and the item is appended.
            auto it = std::find_if(m->items.begin(), m->items.end(), [&](const MenuItemData& x) { return x.id == position; });
            at = static_cast<std::size_t>(it - m->items.begin());
        }
    }
    m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return TRUE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
    // Position -1 is InsertMenuW's mark for the end of the menu, so the lookup mode no longer
    // matters and its flag is dropped.
    return InsertMenuW(menu, static_cast<UINT>(-1), flags & ~MF_BYPOSITION, id, text);
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR text) {
    std::lock_guard g(tables().lock);
    MenuItemData* it = findItem(menu, position, flags);
    if (!it) return FALSE;
    it->flags = flags & ~MF_BYPOSITION;
    it->popup = (flags & MF_POPUP) ? reinterpret_cast<HMENU>(id) : nullptr;
    it->id = (flags & MF_POPUP) ? 0 : id;
    it->text = (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) ? text : L"";
    return TRUE;
}

// Detaches the item through RemoveMenu and then destroys its submenu. The lock is free again
// between the two steps, which DestroyMenu requires.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU popup = nullptr;
    if (!RemoveMenu(menu, position, flags, &popup)) return FALSE;
    if (popup) DestroyMenu(popup);
    return TRUE;
}

// Takes the item out but leaves its submenu alive; popupOut hands that handle to the caller, or
// null if the item had none.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags, HMENU* popupOut) {
    std::lock_guard g(tables().lock);
    HMENU owner = nullptr;
    MenuItemData* it = findItem(menu, position, flags, &owner);
    if (!it) return FALSE;
    Menu* m = menuOf(owner);
    if (popupOut) *popupOut = it->popup;
    // The pointer from findItem is turned back into an index by subtracting the start of the
    // vector, and the index into an iterator for erase.
    m->items.erase(m->items.begin() + (it - m->items.data()));
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard g(tables().lock);
    Menu* m = menuOf(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard g(tables().lock);
    Menu* m = menuOf(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const auto& it = m->items[static_cast<std::size_t>(position)];
    // A popup entry has no command id, so it answers -1, the same as a bad menu or position.
    return it.popup ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard g(tables().lock);
    Menu* m = menuOf(menu);
    if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
    return m->items[static_cast<std::size_t>(position)].popup;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    std::lock_guard g(tables().lock);
    MenuItemData* it = findItem(menu, id, flags);
    if (!it) return static_cast<UINT>(-1);
    UINT state = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_OWNERDRAW);
    if (it->popup) state |= static_cast<UINT>(GetMenuItemCount(it->popup)) << 8;
    return state;
}

int GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int size, UINT flags) {
    std::lock_guard g(tables().lock);
    MenuItemData* it = findItem(menu, id, flags);
    if (!it) return 0;
    // Without a buffer the answer is the length in characters, not counting a terminator, so a
    // caller can size its buffer first.
    if (!text || size <= 0) return static_cast<int>(it->text.size());
    return copyText(it->text, text, size);
}

// check carries two things: MF_BYPOSITION picks the lookup mode, and MF_CHECKED is the new state.
// The return value is the old check bit, or -1 when no item matches.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    std::lock_guard g(tables().lock);
    MenuItemData* it = findItem(menu, id, check);
    if (!it) return static_cast<DWORD>(-1);
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    std::lock_guard g(tables().lock);
    MenuItemData* it = findItem(menu, id, enable);
    if (!it) return -1;
    BOOL old = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together. MF_ENABLED is 0, so passing it clears grayed and disabled
    // at once.
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
    auto found = kvo::res::findResource(instance, kvo::res::ResId(name), kvo::res::ResId(RT_MENU));
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The parser reports a malformed template by throwing; the exception is turned into an error
    // code here so that it does not leave an extern "C" function.
    try {
        auto t = kvo::res::MenuTemplate::parse(kvo::res::resourceBytes(found->resource));
        return buildMenu(t.items, false, 0);
    } catch (const kvo::res::ResourceError&) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, void*) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (owner) {
        // The owner hears of the popup before the responder is asked, so its handler can still
        // enable, gray or check items. No lock is held, so that handler may call the menu
        // functions.
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    }
    kvo::user::ModalEvent e;
    e.kind = kvo::user::ModalKind::PopupMenu;
    e.window = owner;
    e.menu = menu;
    e.point = POINT{x, y};
    int choice = kvo::user::detail::askModalResponder(e);
    // Only an enabled command of this menu (or its popups) can be chosen.
    UINT state = choice > 0 ? GetMenuState(menu, static_cast<UINT>(choice), MF_BYCOMMAND) : static_cast<UINT>(-1);
    // The state is read after the responder returns, so a command grayed meanwhile, or a menu
    // destroyed meanwhile, counts as no choice.
    if (state == static_cast<UINT>(-1) || (state & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR))) choice = 0;
    if (owner) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    if (flags & TPM_RETURNCMD) return choice;
    // The command is posted, not sent, so the owner handles it after this call returns. The high
    // word 0 marks a menu; TranslateAcceleratorW puts 1 there.
    if (choice && owner && !(flags & TPM_NONOTIFY)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
    return choice ? TRUE : FALSE;
}

// ---- accelerators ---------------------------------------------------------------

HACCEL CreateAcceleratorTableW(const ACCEL* entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& t = tables();
    std::lock_guard g(t.lock);
    auto h = reinterpret_cast<HACCEL>(t.next);
    t.next += 4;
    t.accels[h].entries.assign(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
    std::lock_guard g(tables().lock);
    return tables().accels.erase(accel) ? TRUE : FALSE;
}

int CopyAcceleratorTableW(HACCEL accel, ACCEL* entries, int count) {
    std::lock_guard g(tables().lock);
    auto it = tables().accels.find(accel);
    if (it == tables().accels.end()) return 0;
    const auto& e = it->second.entries;
    // A null buffer asks for the number of entries; with a buffer, at most count entries are
    // copied and the copied number is returned.
    if (!entries) return static_cast<int>(e.size());
    int n = std::min<int>(count, static_cast<int>(e.size()));
    std::copy_n(e.begin(), n, entries);
    return n;
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    auto found = kvo::res::findResource(instance, kvo::res::ResId(name), kvo::res::ResId(RT_ACCELERATOR));
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    auto bytes = kvo::res::resourceBytes(found->resource);
    std::vector<ACCEL> entries;
    // 8-byte entries { u16 flags, u16 key, u16 cmd, u16 0 }, 0x80 marks the last.
    for (std::size_t off = 0; off + 8 <= bytes.size(); off += 8) {
        WORD f, k, c;
        std::memcpy(&f, bytes.data() + off, 2);
        std::memcpy(&k, bytes.data() + off + 2, 2);
        std::memcpy(&c, bytes.data() + off + 4, 2);
        // The end marker is masked off, leaving the FVIRTKEY and modifier bits. A table without
        // the marker ends with the data: 20 bytes yield two entries, at offsets 0 and 8, and the
        // last 4 bytes are ignored.
        entries.push_back(ACCEL{static_cast<BYTE>(f & 0x7F), k, c});
        if (f & 0x80) break;
    }
    if (entries.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

int TranslateAcceleratorW(HWND hwnd, HACCEL accel, LPMSG msg) {
    if (!msg || !hwnd) return 0;
    bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard g(tables().lock);
        auto it = tables().accels.find(accel);
        if (it == tables().accels.end()) return 0;
        // The entries are copied so that the lock is free when WM_COMMAND is sent; its handler may
        // use or destroy this very table.
        entries = it->second.entries;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
    for (const ACCEL& a : entries) {
        bool virt = a.fVirt & FVIRTKEY;
        // Virtual-key entries match key-down messages and character entries match character
        // messages, so one key press does not fire an entry of the wrong kind.
        if (virt != key) continue;
        if (a.key != static_cast<WORD>(msg->wParam)) continue;
        // Shift and Ctrl must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
        // Character entries skip this test, as the character already reflects those keys.
        if (virt && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl)) continue;
        if (((a.fVirt & FALT) != 0) != alt) continue;
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

}  // extern "C"
