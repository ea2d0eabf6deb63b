// Handle maps: from a window, DC, drawing-object or menu handle to its
// framework object. Permanent entries belong to objects that attached the
// handle; temporary objects are made on demand for the calling thread and
// swept once their handle is gone (or by DeleteTemps).
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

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

    // The window system and the drawing library are called outside the
    // map's lock (they take locks of their own and call back into us).
    T* fromHandle(H h) {
        if (!h) return nullptr;
        {
            std::lock_guard g(m_);
            if (auto it = perm_.find(h); it != perm_.end()) return it->second;
            auto& temps = temp_[std::this_thread::get_id()];
            if (auto it = temps.find(h); it != temps.end()) return it->second;
        }
        T* made = traits_.make(h);
        T* result = made;
        bool sweep = false;
        {
            std::lock_guard g(m_);
            if (auto it = perm_.find(h); it != perm_.end()) {
                result = it->second;  // attached meanwhile
            } else {
                auto& temps = temp_[std::this_thread::get_id()];
                temps.emplace(h, made);
                sweep = temps.size() >= sweepAt_;
            }
        }
        if (result != made) traits_.release(made);
        if (sweep) sweepDeadTemps();
        return result;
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
    // Drops the calling thread's temporary objects whose handles are gone.
    void sweepDeadTemps() {
        std::vector<H> handles;
        {
            std::lock_guard g(m_);
            for (const auto& [h, obj] : temp_[std::this_thread::get_id()]) handles.push_back(h);
        }
        std::vector<H> gone;
        for (H h : handles)
            if (!traits_.alive(h)) gone.push_back(h);
        std::vector<T*> dead;
        {
            std::lock_guard g(m_);
            auto& temps = temp_[std::this_thread::get_id()];
            for (H h : gone) {
                if (auto it = temps.find(h); it != temps.end()) {
                    dead.push_back(it->second);
                    temps.erase(it);
                }
            }
            sweepAt_ = std::max<std::size_t>(16, temps.size() * 2);
        }
        for (T* d : dead) traits_.release(d);
    }

    Traits traits_;
    std::mutex m_;
    std::unordered_map<H, T*> perm_;
    std::unordered_map<std::thread::id, std::unordered_map<H, T*>> temp_;
    std::size_t sweepAt_ = 16;
};

}  // namespace kvo::mfc::detail
