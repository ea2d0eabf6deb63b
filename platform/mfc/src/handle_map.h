// Handle maps: from a window, DC, drawing-object or menu handle to its
// framework object. Permanent entries belong to objects that attached the
// handle; temporary objects are made on demand for the calling thread and
// swept once their handle is gone (or by DeleteTemps).
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace kvo::mfc::detail {

template <class H, class T>
class HandleMap {
public:
    struct Traits {
        T* (*make)(H handle);          // a new temporary object wrapping the handle
        void (*release)(T* object);    // forget the handle (so deletion does not free it), then delete
        bool (*alive)(H handle);       // the handle still names something
    };

    explicit HandleMap(Traits traits) : traits_(traits) {}
    ~HandleMap() {
        for (auto& [thread, temps] : temp_)
            for (auto& [h, obj] : temps) traits_.release(obj);
    }
    HandleMap(const HandleMap&) = delete;
    HandleMap& operator=(const HandleMap&) = delete;

    T* permanent(H h) {
        std::lock_guard g(m_);
        auto it = perm_.find(h);
        return it == perm_.end() ? nullptr : it->second;
    }
    // False when another object holds the handle already.
    bool setPermanent(H h, T* object) {
        std::lock_guard g(m_);
        auto [it, inserted] = perm_.emplace(h, object);
        return inserted || it->second == object;
    }
    void removePermanent(H h, T* object) {
        std::lock_guard g(m_);
        auto it = perm_.find(h);
        if (it != perm_.end() && it->second == object) perm_.erase(it);
    }

    // An object takes a handle into its handle field; false when the
    // field is taken, the handle is null, or another object holds it.
    bool attach(H& field, H h, T* object) {
        if (!h || field || !setPermanent(h, object)) return false;
        field = h;
        return true;
    }
    H detach(H& field, T* object) {
        H h = field;
        if (h) removePermanent(h, object);
        field = nullptr;
        return h;
    }

    T* fromHandle(H h) {
        if (!h) return nullptr;
        std::unique_lock g(m_);
        if (auto it = perm_.find(h); it != perm_.end()) return it->second;
        auto& temps = temp_[std::this_thread::get_id()];
        if (auto it = temps.find(h); it != temps.end()) return it->second;
        std::vector<T*> dead;
        if (temps.size() >= sweepAt_) {
            for (auto it = temps.begin(); it != temps.end();) {
                if (!traits_.alive(it->first)) {
                    dead.push_back(it->second);
                    it = temps.erase(it);
                } else {
                    ++it;
                }
            }
            sweepAt_ = std::max<std::size_t>(16, temps.size() * 2);
        }
        T* made = traits_.make(h);
        temps.emplace(h, made);
        g.unlock();
        for (T* d : dead) traits_.release(d);
        return made;
    }

    void deleteTemps() {
        std::unordered_map<H, T*> mine;
        {
            std::lock_guard g(m_);
            auto it = temp_.find(std::this_thread::get_id());
            if (it == temp_.end()) return;
            mine.swap(it->second);
            temp_.erase(it);
        }
        for (auto& [h, obj] : mine) traits_.release(obj);
    }

private:
    Traits traits_;
    std::mutex m_;
    std::unordered_map<H, T*> perm_;
    std::unordered_map<std::thread::id, std::unordered_map<H, T*>> temp_;
    std::size_t sweepAt_ = 16;
};

}  // namespace kvo::mfc::detail
