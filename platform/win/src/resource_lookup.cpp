// Resource images registered per module, the Win32 lookup calls over them,
// and the module -> SDK runtime -> base runtime chain.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "kvo/win/error.h"
#include "kvo/win/module.h"
#include "kvo/win/resource.h"

namespace kvo::res {

namespace {

// Keeps a process-wide registry of resource images per module and answers lookups from it, both
// for kvo::res callers and for the Win32 functions. Registration wraps a parsed image in a heap
// record and lists its entries as live; an HRSRC is the address of such an entry. Functions ending
// in Locked expect the caller to hold the registry mutex, shared for lookups and exclusive for
// changes. findResource and loadString walk the runtime chain, while the Win32 calls search just
// the given module.
struct Registered {
    const void* key;  // the blob for images registered by generated code
    ResourceImage image;
};

struct Registry {
    std::shared_mutex mutex;
    // Heap records so entries (HRSRC) keep their addresses while others
    // register and unregister.
    std::map<HMODULE, std::vector<std::unique_ptr<Registered>>> modules;
    // Addresses of all registered entries. resourceBytes checks a handle against it before
    // following the pointer, so this set must change together with modules.
    std::unordered_set<const ResourceEntry*> live;
    RuntimeChain chain;
};

// Never destroyed: modules unregister from their static destructors, which
// may run after this library's own at process exit.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

HMODULE resolve(HMODULE m) { return m ? m : GetModuleHandleW(nullptr); }

void addLocked(Registry& r, HMODULE module, std::unique_ptr<Registered> rec) {
    // The addresses stay valid after the move below because that moves just the pointer, not the
    // record.
    for (const auto& e : rec->image.entries()) r.live.insert(&e);
    r.modules[module].push_back(std::move(rec));
}

void dropLocked(Registry& r, std::vector<std::unique_ptr<Registered>>::iterator it,
                std::vector<std::unique_ptr<Registered>>& list) {
    // Must come before the erase, which destroys the entries being listed. An emptied list stays
    // in the map for the caller to remove.
    for (const auto& e : (*it)->image.entries()) r.live.erase(&e);
    list.erase(it);
}

// Caller holds the lock (shared is enough).
const ResourceEntry* findLocked(Registry& r, HMODULE module, const ResId& type, const ResId& name,
                                std::optional<WORD> language, DWORD* error) {
    auto it = r.modules.find(module);
    if (it == r.modules.end() || it->second.empty()) {
        if (error) *error = ERROR_RESOURCE_DATA_NOT_FOUND;
        return nullptr;
    }
    bool typeSeen = false, nameSeen = false;
    for (const auto& rec : it->second) {
        // The first image with any usable language wins; later images are not searched for a
        // better one.
        if (const auto* e = rec->image.find(type, name, language)) return e;
        for (const auto& e : rec->image.entries()) {
            if (e.type == type) {
                typeSeen = true;
                if (e.name == name) nameSeen = true;
            }
        }
    }
    // Reports the closest miss over all images. A language miss needs a specific nonzero language,
    // since otherwise find accepts whatever language the name has.
    if (error)
        *error = nameSeen ? ERROR_RESOURCE_LANG_NOT_FOUND
                          : typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return nullptr;
}

std::optional<std::wstring_view> stringLocked(Registry& r, HMODULE module, UINT id) {
    auto it = r.modules.find(module);
    if (it == r.modules.end()) return std::nullopt;
    for (const auto& rec : it->second)
        if (auto v = rec->image.stringView(id)) return v;
    return std::nullopt;
}

// first, then the runtimes; each module once.
std::vector<HMODULE> chainOf(Registry& r, HINSTANCE first) {
    // A null handle is resolved before the comparison, so the main module is not listed twice if
    // it is also a runtime.
    std::vector<HMODULE> order{resolve(first)};
    for (HMODULE m : {r.chain.sdk, r.chain.base})
        if (m && std::find(order.begin(), order.end(), m) == order.end()) order.push_back(m);
    return order;
}

}  // namespace

// ---- registration -----------------------------------------------------------------

void registerModuleImage(const void* image, std::size_t size) {
    HMODULE module = kvo::win::moduleOfAddress(image);
    // Parsing happens before the lock is taken, so a bad image throws with the registry untouched.
    // The blob must stay in place while registered, as view copies it only when it is misaligned.
    auto rec = std::make_unique<Registered>(
        Registered{image, ResourceImage::view({static_cast<const std::byte*>(image), size})});
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    addLocked(r, module, std::move(rec));
}

void unregisterModuleImage(const void* image) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    for (auto mit = r.modules.begin(); mit != r.modules.end(); ++mit) {
        auto& list = mit->second;
        // The blob address alone identifies the record, so the modules are searched one by one; an
        // unknown address changes nothing.
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& rec) { return rec->key == image; });
        if (it == list.end()) continue;
        dropLocked(r, it, list);
        // Erasing invalidates mit, so the function must return without advancing it.
        if (list.empty()) r.modules.erase(mit);
        return;
    }
}

void registerImage(HMODULE module, ResourceImage image) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    addLocked(r, resolve(module), std::make_unique<Registered>(Registered{nullptr, std::move(image)}));
}

void unregisterImages(HMODULE module) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    auto mit = r.modules.find(resolve(module));
    if (mit == r.modules.end()) return;
    for (const auto& rec : mit->second)
        for (const auto& e : rec->image.entries()) r.live.erase(&e);
    r.modules.erase(mit);
}

bool hasResources(HMODULE module) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.modules.find(resolve(module));
    return it != r.modules.end() && !it->second.empty();
}

// ---- the runtime chain ---------------------------------------------------------------

void setRuntimeChain(RuntimeChain chain) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.chain = chain;
}

void setRuntimeModule(Runtime which, HMODULE module) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    (which == Runtime::Sdk ? r.chain.sdk : r.chain.base) = module;
}

RuntimeChain runtimeChain() {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    return r.chain;
}

bool loadString(HINSTANCE first, UINT id, std::wstring& out) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (HMODULE m : chainOf(r, first)) {
        if (auto v = stringLocked(r, m, id)) {
            // Copied while the lock is held, because the view points into a registered image. out
            // stays unchanged when nothing is found.
            out.assign(*v);
            return true;
        }
    }
    return false;
}

std::optional<FoundResource> findResource(HINSTANCE first, const ResId& name, const ResId& type) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    for (HMODULE m : chainOf(r, first))
        if (const auto* e = findLocked(r, m, type, name, std::nullopt, nullptr))
            return FoundResource{m, reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e))};
    return std::nullopt;
}

std::span<const std::byte> resourceBytes(HRSRC resource) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto* e = reinterpret_cast<const ResourceEntry*>(resource);
    // The pointer is compared but not followed until it is found in the set; a handle that is not
    // there gives an empty span with null data.
    if (!r.live.count(e)) return {};
    return e->data;
}

}  // namespace kvo::res

// ---- Win32 -------------------------------------------------------------------------

using kvo::res::ResId;
using kvo::res::ResourceEntry;

namespace {

HRSRC findWin32(HMODULE module, LPCWSTR type, LPCWSTR name, std::optional<WORD> language) {
    // This also refuses ordinal 0, whose pointer form is null.
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& r = kvo::res::registry();
    std::shared_lock lock(r.mutex);
    DWORD error = 0;
    const ResourceEntry* e = kvo::res::findLocked(r, kvo::res::resolve(module), ResId(type), ResId(name), language, &error);
    if (!e) {
        SetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
}

}  // namespace

extern "C" {

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    // FindResourceW takes the name before the type, FindResourceExW the type before the name;
    // findWin32 follows the latter.
    return findWin32(hModule, lpType, lpName, std::nullopt);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    // Language 0 gives the same search as FindResourceW.
    return findWin32(hModule, lpType, lpName, wLanguage);
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    auto bytes = kvo::res::resourceBytes(hResInfo);
    // Tests the pointer and not the size: a registered resource of zero bytes still has an address
    // and succeeds.
    if (!bytes.data()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    // The handle is the data pointer itself, which is why LockResource returns its argument.
    return const_cast<std::byte*>(bytes.data());
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    auto bytes = kvo::res::resourceBytes(hResInfo);
    if (!bytes.data()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(bytes.size());
}

// Resources live as long as their module; there is nothing to free.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& r = kvo::res::registry();
    std::shared_lock lock(r.mutex);
    auto text = kvo::res::stringLocked(r, kvo::res::resolve(hInstance), uID);
    if (!text) {
        // With a size of 0 the buffer stands for a pointer slot and is left alone.
        if (cchBufferMax > 0) lpBuffer[0] = L'\0';
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {
        // Read-only pointer form: the text itself, not terminated.
        const wchar_t* p = text->data();
        std::memcpy(static_cast<void*>(lpBuffer), &p, sizeof p);
        return static_cast<int>(text->size());
    }
    // One place is kept for the terminator: with a buffer of 4, "Hello" becomes "Hel" and 3 is
    // returned. A buffer of 1 gets just the terminator.
    std::size_t n = std::min<std::size_t>(text->size(), static_cast<std::size_t>(cchBufferMax - 1));
    std::wmemcpy(lpBuffer, text->data(), n);
    lpBuffer[n] = L'\0';
    return static_cast<int>(n);
}

}  // extern "C"
