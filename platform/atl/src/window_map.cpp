// The table from window handles to the framework objects that own them,
// and the per-thread list of objects whose windows are being created.
//
// Windows are created and destroyed on their own threads, but the table is
// one for the process (a worker may look up nothing, yet a second UI thread
// may create windows at the same time), so it is guarded.
#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "atlwin.h"

namespace kvo::atl {
namespace {

struct Tables {
    std::mutex lock;
    std::unordered_map<HWND, void*> bound;
    std::unordered_map<std::thread::id, std::vector<void*>> creating;
};

// libkvoatl is loaded with the first module that uses it and unloaded with
// the last one, so its tables live and go with the library (a table left on
// the heap would be lost at each unload).
Tables& tables() {
    static Tables t;
    return t;
}

}  // namespace

void addCreateWndData(void* object) {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    t.creating[std::this_thread::get_id()].push_back(object);
}

void* extractCreateWndData() {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    auto it = t.creating.find(std::this_thread::get_id());
    if (it == t.creating.end() || it->second.empty()) return nullptr;
    void* object = it->second.back();
    it->second.pop_back();
    if (it->second.empty()) t.creating.erase(it);
    return object;
}

void removeCreateWndData(void* object) {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    auto it = t.creating.find(std::this_thread::get_id());
    if (it == t.creating.end()) return;
    auto& list = it->second;
    if (auto pos = std::find(list.rbegin(), list.rend(), object); pos != list.rend()) list.erase(std::next(pos).base());
    if (list.empty()) t.creating.erase(it);
}

void bindWindow(HWND hwnd, void* object) {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    t.bound[hwnd] = object;
}

void* boundObject(HWND hwnd) {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    auto it = t.bound.find(hwnd);
    return it == t.bound.end() ? nullptr : it->second;
}

void unbindWindow(HWND hwnd, void* object) {
    Tables& t = tables();
    std::lock_guard g(t.lock);
    auto it = t.bound.find(hwnd);
    if (it != t.bound.end() && it->second == object) t.bound.erase(it);
}

}  // namespace kvo::atl
