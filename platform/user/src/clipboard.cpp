// Global memory handles and the process-wide clipboard.
//
// GMEM_FIXED memory is its own handle (the pointer), GMEM_MOVEABLE memory is
// reached through GlobalLock. The clipboard owns what SetClipboardData hands
// it and frees it when emptied. CF_TEXT and CF_UNICODETEXT stand in for each
// other, converted through the ANSI code page. Emptying the clipboard deletes
// the metafiles (CF_ENHMETAFILE) and bitmaps (CF_BITMAP) it was handed.
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "internal.h"
#include "kvo/win/codepage.h"

namespace kvo::user::detail {
namespace {

// The size of `bytes` is what GlobalSize reports. Its capacity may be larger and decides whether a
// locked block can grow in place. `locks` counts the GlobalLock calls not yet undone.
struct Block {
    std::vector<BYTE> bytes;
    UINT flags = 0;
    int locks = 0;
};

struct Memory {
    std::mutex lock;
    // Keyed by handle: a token for moveable blocks, the address of the bytes for fixed ones. The
    // map owns each Block, so erasing an entry frees its memory.
    std::unordered_map<HGLOBAL, std::unique_ptr<Block>> blocks;
    std::uintptr_t nextMoveable = 0x40000;  // moveable handles are tokens, never pointers
};

// Allocated once and never deleted, so handles still resolve in code that runs during static
// destruction.
Memory& memory() {
    static auto* m = new Memory;
    return *m;
}

// The caller must hold memory().lock: std::mutex is not recursive, so this function cannot take it
// itself. The returned pointer dies with the map entry.
Block* blockOf(HGLOBAL h) {
    auto& m = memory();
    auto it = m.blocks.find(h);
    return it == m.blocks.end() ? nullptr : it->second.get();
}

// openThread is 0 while the clipboard is closed. openOwner is the window of the current opening;
// EmptyClipboard copies it to owner, which then outlives the close. names and nameOf are filled
// together and never shrink.
struct Clipboard {
    std::mutex lock;
    DWORD openThread = 0;
    HWND openOwner = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> formats;  // in the order of the format ids
    std::map<std::wstring, UINT> names;
    std::map<UINT, std::wstring> nameOf;
};

Clipboard& clipboard() {
    static auto* c = new Clipboard;
    return *c;
}

// The clipboard is held by a thread, not by a window. Call this with c.lock held, since openThread
// changes under it.
bool openedByMe(Clipboard& c) { return c.openThread == GetCurrentThreadId(); }

// Copies `size` bytes into a new moveable block and leaves it unlocked. The caller owns the handle
// until it passes it to the clipboard.
HGLOBAL makeGlobal(const void* data, std::size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h) return nullptr;
    void* p = GlobalLock(h);
    std::memcpy(p, data, size);
    GlobalUnlock(h);
    return h;
}

// Reads a terminated text of `Char` from a global block, bounded by its size.
template <class Char>
std::basic_string<Char> readText(HGLOBAL h) {
    std::basic_string<Char> out;
    std::size_t size = GlobalSize(h);
    auto* p = static_cast<const Char*>(GlobalLock(h));
    if (!p) return out;
    // The division drops a partial character at the end, and the loop stops at the block's end if
    // there is no terminator.
    std::size_t n = size / sizeof(Char);
    std::size_t len = 0;
    while (len < n && p[len]) ++len;
    out.assign(p, len);
    GlobalUnlock(h);
    return out;
}

// The synthesized counterpart of a text format, made on demand.
HANDLE synthesize(Clipboard& c, UINT format) {
    // Runs with c.lock held and takes the memory lock through the Global functions. That order,
    // clipboard first and memory second, must hold everywhere or two threads could deadlock. The
    // result is stored in c.formats, so the clipboard owns it and later requests return the same
    // handle. A null source entry counts as no source.
    if (format == CF_UNICODETEXT) {
        auto it = c.formats.find(CF_TEXT);
        if (it == c.formats.end() || !it->second) return nullptr;
        std::wstring w = kvo::win::fromAnsi(readText<char>(it->second));
        HANDLE h = makeGlobal(w.c_str(), (w.size() + 1) * sizeof(wchar_t));
        c.formats[CF_UNICODETEXT] = h;
        return h;
    }
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        auto it = c.formats.find(CF_UNICODETEXT);
        if (it == c.formats.end() || !it->second) return nullptr;
        std::string a = kvo::win::toAnsi(readText<wchar_t>(it->second));
        HANDLE h = makeGlobal(a.c_str(), a.size() + 1);
        c.formats[format] = h;
        return h;
    }
    return nullptr;
}

void freeData(UINT format, HANDLE h) {
    if (!h) return;
    // Bitmaps and metafiles belong to the drawing library; global blocks are ours.
    if (format == CF_ENHMETAFILE) {
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(h));
        return;
    }
    if (format == CF_BITMAP) {
        DeleteObject(static_cast<HGDIOBJ>(h));
        return;
    }
    // A handle that is not in the table is left alone, and unlike GlobalFree this does not touch
    // the last error.
    std::lock_guard g(memory().lock);
    if (blockOf(h)) memory().blocks.erase(h);
}

}  // namespace

bool clipboardPutText(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    // Drops the formats of the previous content, which would otherwise stay beside the new text,
    // and makes `owner` the clipboard owner.
    EmptyClipboard();
    // The terminator is part of the block: "ab" takes three characters.
    HGLOBAL h = makeGlobal(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    bool ok = h && SetClipboardData(CF_UNICODETEXT, h);
    CloseClipboard();
    return ok;
}

bool clipboardGetText(HWND owner, std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    // The text is copied out while the clipboard is still open, because the handle stays the
    // clipboard's and another thread may empty it after the close.
    if (h) text = readText<wchar_t>(h);
    CloseClipboard();
    return h != nullptr;
}

}  // namespace kvo::user::detail

using namespace kvo::user::detail;

extern "C" {

// Creates the zeroed block before taking the lock, so a failed allocation leaves the table
// untouched. A request for 0 bytes first allocates one and then shrinks to size 0.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    auto b = std::make_unique<Block>();
    try {
        b->bytes.assign(std::max<SIZE_T>(bytes, 1), 0);  // always zeroed: GMEM_ZEROINIT costs nothing here
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->bytes.resize(bytes);  // keeps the capacity: a fixed handle is never null
    b->flags = flags;
    auto& m = memory();
    std::lock_guard g(m.lock);
    HGLOBAL h;
    if (flags & GMEM_MOVEABLE) {
        // Tokens advance by 8 and are not reused: the first is 0x40000, the next 0x40008.
        h = reinterpret_cast<HGLOBAL>(m.nextMoveable);
        m.nextMoveable += 8;
    } else {
        h = b->bytes.data();
    }
    m.blocks.emplace(h, std::move(b));
    return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    auto& m = memory();
    std::lock_guard g(m.lock);
    Block* b = blockOf(mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!(b->flags & GMEM_MOVEABLE)) {
        // Fixed memory moves only when allowed; its handle is its address.
        if (!(flags & GMEM_MOVEABLE) && bytes > b->bytes.capacity()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        auto nb = std::make_unique<Block>();
        nb->flags = b->flags;
        nb->bytes.reserve(std::max<SIZE_T>(bytes, 1));
        // Keeps the common prefix: going from 4 to 10 bytes copies 4 and zeroes 6, going from 10
        // to 4 copies 4.
        nb->bytes.assign(b->bytes.begin(), b->bytes.begin() + std::min(bytes, b->bytes.size()));
        nb->bytes.resize(bytes, 0);
        HGLOBAL h = nb->bytes.data();
        m.blocks.erase(mem);
        m.blocks.emplace(h, std::move(nb));
        return h;
    }
    // Growing past the capacity would make the vector move its bytes and leave pointers from
    // GlobalLock dangling. An unlocked block may move, since its handle is a token.
    if (b->locks > 0 && bytes > b->bytes.capacity()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->bytes.resize(bytes, 0);
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem) {
    auto& m = memory();
    std::lock_guard g(m.lock);
    Block* b = blockOf(mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    b->locks++;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
    auto& m = memory();
    std::lock_guard g(m.lock);
    Block* b = blockOf(mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (b->locks > 0) b->locks--;
    // FALSE has two meanings here: the last lock is gone, or the handle is unknown. The last error
    // tells them apart, so it is cleared for the first.
    if (b->locks == 0) SetLastError(NO_ERROR);
    return b->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    auto& m = memory();
    std::lock_guard g(m.lock);
    Block* b = blockOf(mem);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return b->bytes.size();
}

// Success returns null and failure returns the handle. The lock count is not consulted.
HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    auto& m = memory();
    std::lock_guard g(m.lock);
    if (!m.blocks.erase(mem)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID p) {
    auto& m = memory();
    std::lock_guard g(m.lock);
    // A linear search that matches the start of a block; a pointer into its middle is not found.
    for (auto& [h, b] : m.blocks)
        if (b->bytes.data() == p) return h;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL OpenClipboard(HWND owner) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    // The same thread may open again, which just replaces openOwner. Openings are not counted, so
    // one CloseClipboard ends them all.
    if (c.openThread && !openedByMe(c)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openThread = GetCurrentThreadId();
    c.openOwner = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (!openedByMe(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    c.openThread = 0;
    c.openOwner = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (!openedByMe(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // The handles are freed before the map is cleared, as the map holds the last record of them.
    for (auto& [f, h] : c.formats) freeData(f, h);
    c.formats.clear();
    c.owner = c.openOwner;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (!openedByMe(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    if (format == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto it = c.formats.find(format);
    // Setting the same handle again must not free it, since it is about to be stored once more.
    if (it != c.formats.end() && it->second != data) freeData(format, it->second);
    c.formats[format] = data;
    // A new text replaces the counterpart made from the old one.
    UINT other = format == CF_UNICODETEXT ? CF_TEXT : (format == CF_TEXT ? CF_UNICODETEXT : 0);
    if (other) {
        auto o = c.formats.find(other);
        if (o != c.formats.end()) {
            // The entry goes together with its handle, so that GetClipboardData makes a fresh
            // counterpart instead of returning freed memory.
            freeData(other, o->second);
            c.formats.erase(o);
        }
    }
    return data;
}

HANDLE GetClipboardData(UINT format) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (!openedByMe(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    auto it = c.formats.find(format);
    // The handle still belongs to the clipboard; the caller must not free it. A null stored by
    // SetClipboardData is returned as it is.
    if (it != c.formats.end()) return it->second;
    return synthesize(c, format);
}

// Works without opening the clipboard and creates nothing. The text pairs must match those in
// synthesize.
BOOL IsClipboardFormatAvailable(UINT format) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (c.formats.count(format)) return TRUE;
    if (format == CF_UNICODETEXT) return c.formats.count(CF_TEXT) ? TRUE : FALSE;
    if (format == CF_TEXT || format == CF_OEMTEXT) return c.formats.count(CF_UNICODETEXT) ? TRUE : FALSE;
    return FALSE;
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    auto key = upper(name);
    auto it = c.names.find(key);
    if (it != c.names.end()) return it->second;
    // Ids follow the number of names: the first is 0xC000, the second 0xC001. Removing a name
    // would make a later id collide. The upper() key finds repeats, while nameOf keeps the first
    // spelling.
    UINT id = 0xC000 + static_cast<UINT>(c.names.size());
    c.names.emplace(key, id);
    c.nameOf.emplace(id, name);
    return id;
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int size) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    auto it = c.nameOf.find(format);
    // Predefined formats are not in nameOf, so they give 0 too.
    if (it == c.nameOf.end()) return 0;
    return copyText(it->second, name, size);
}

UINT EnumClipboardFormats(UINT format) {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    if (!openedByMe(c)) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return 0;
    }
    // Formats come in ascending id order. With 1 and 13 stored, 0 gives 1, 1 gives 13, and 13
    // gives 0. upper_bound also works when `format` itself is gone.
    auto it = format == 0 ? c.formats.begin() : c.formats.upper_bound(format);
    // A result of 0 with NO_ERROR means the end of the list, as opposed to a clipboard that is not
    // open.
    SetLastError(NO_ERROR);
    return it == c.formats.end() ? 0 : it->first;
}

int CountClipboardFormats() {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    return static_cast<int>(c.formats.size());
}

HWND GetClipboardOwner() {
    auto& c = clipboard();
    std::lock_guard g(c.lock);
    return c.owner;
}

}  // extern "C"
