// Signals and slots: an object deriving from has_slots<Policy> connects its
// member functions to signalN objects. Either side may be destroyed first:
// the survivor forgets the connection, so a destroyed slot object is never
// called. The lock policy guards each side's bookkeeping; the local
// multi-threaded policy gives every object its own critical section.
#pragma once

#include <windows.h>

#include <list>
#include <memory>
#include <set>

namespace sigslot {

class single_threaded {
public:
    void lock() {}
    void unlock() {}
};

// One recursive critical section per object, so a slot may connect,
// disconnect or emit from inside an emission on the same thread.
class multi_threaded_local {
public:
    multi_threaded_local() { InitializeCriticalSection(&m_cs); }
    multi_threaded_local(const multi_threaded_local&) { InitializeCriticalSection(&m_cs); }
    multi_threaded_local& operator=(const multi_threaded_local&) { return *this; }
    virtual ~multi_threaded_local() { DeleteCriticalSection(&m_cs); }
    void lock() { EnterCriticalSection(&m_cs); }
    void unlock() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

// One critical section shared by every object using this policy.
class multi_threaded_global {
public:
    void lock() { EnterCriticalSection(section()); }
    void unlock() { LeaveCriticalSection(section()); }

private:
    static CRITICAL_SECTION* section() {
        static CRITICAL_SECTION* cs = [] {
            auto* p = new CRITICAL_SECTION;  // never destroyed: used until exit
            InitializeCriticalSection(p);
            return p;
        }();
        return cs;
    }
};

using ml = multi_threaded_local;

#ifndef SIGSLOT_DEFAULT_MT_POLICY
#define SIGSLOT_DEFAULT_MT_POLICY multi_threaded_local
#endif

template <class mt_policy>
class lock_block {
public:
    explicit lock_block(mt_policy* m) : m_mutex(m) { m_mutex->lock(); }
    ~lock_block() { m_mutex->unlock(); }
    lock_block(const lock_block&) = delete;
    lock_block& operator=(const lock_block&) = delete;

private:
    mt_policy* m_mutex;
};

template <class mt_policy>
class has_slots;

template <class mt_policy>
class _signal_base : public mt_policy {
public:
    virtual ~_signal_base() = default;
    virtual void slot_disconnect(has_slots<mt_policy>* pslot) = 0;
};

template <class mt_policy = SIGSLOT_DEFAULT_MT_POLICY>
class has_slots : public mt_policy {
public:
    has_slots() = default;
    // A copy starts unconnected: connections belong to the original object.
    has_slots(const has_slots&) : mt_policy() {}
    has_slots& operator=(const has_slots&) { return *this; }
    virtual ~has_slots() { disconnect_all(); }

    void signal_connect(_signal_base<mt_policy>* sender) {
        lock_block<mt_policy> lock(this);
        m_senders.insert(sender);
    }
    void signal_disconnect(_signal_base<mt_policy>* sender) {
        lock_block<mt_policy> lock(this);
        m_senders.erase(sender);
    }
    // Detaches this object from every signal it is connected to.
    void disconnect_all() {
        std::set<_signal_base<mt_policy>*> senders;
        {
            lock_block<mt_policy> lock(this);
            senders.swap(m_senders);
        }
        for (auto* sender : senders) sender->slot_disconnect(this);
    }

private:
    std::set<_signal_base<mt_policy>*> m_senders;
};

// The shared machinery of signal0..signal3.
template <class mt_policy, class... Args>
class _signal_n : public _signal_base<mt_policy> {
    struct connection {
        virtual ~connection() = default;
        virtual has_slots<mt_policy>* dest() const = 0;
        virtual void call(Args... args) = 0;
        bool alive = true;
    };
    template <class Dest>
    struct member_connection : connection {
        member_connection(Dest* o, void (Dest::*f)(Args...)) : object(o), fn(f) {}
        has_slots<mt_policy>* dest() const override { return object; }
        void call(Args... args) override { (object->*fn)(args...); }
        Dest* object;
        void (Dest::*fn)(Args...);
    };

public:
    _signal_n() = default;
    _signal_n(const _signal_n&) = delete;
    _signal_n& operator=(const _signal_n&) = delete;
    ~_signal_n() override { disconnect_all(); }

    template <class Dest>
    void connect(Dest* pclass, void (Dest::*pmemfun)(Args...)) {
        {
            lock_block<mt_policy> lock(this);
            m_connected.push_back(std::make_unique<member_connection<Dest>>(pclass, pmemfun));
        }
        // Never hold both locks: the slot side takes them in the other order.
        static_cast<has_slots<mt_policy>*>(pclass)->signal_connect(this);
    }

    void disconnect(has_slots<mt_policy>* pclass) {
        lock_block<mt_policy> lock(this);
        bool found = false;
        for (auto& c : m_connected) {
            if (c->alive && c->dest() == pclass) {
                c->alive = false;
                found = true;
            }
        }
        if (found) {
            pclass->signal_disconnect(this);
            sweep();
        }
    }

    void disconnect_all() {
        lock_block<mt_policy> lock(this);
        std::set<has_slots<mt_policy>*> dests;
        for (auto& c : m_connected) {
            if (c->alive) dests.insert(c->dest());
            c->alive = false;
        }
        for (auto* d : dests) d->signal_disconnect(this);
        sweep();
    }

    bool is_empty() {
        lock_block<mt_policy> lock(this);
        for (auto& c : m_connected)
            if (c->alive) return false;
        return true;
    }

    // Slots run in connection order. A slot may disconnect any slot (itself
    // included) while the emission runs: dead entries are skipped and swept
    // once the outermost emission ends. Slots connected meanwhile run too.
    void emit(Args... args) {
        lock_block<mt_policy> lock(this);
        ++m_emitting;
        try {
            for (auto it = m_connected.begin(); it != m_connected.end(); ++it)
                if ((*it)->alive) (*it)->call(args...);
        } catch (...) {
            --m_emitting;
            sweep();
            throw;
        }
        --m_emitting;
        sweep();
    }
    void operator()(Args... args) { emit(args...); }

    // Called by a slot object being destroyed; it has already forgotten us.
    void slot_disconnect(has_slots<mt_policy>* pslot) override {
        lock_block<mt_policy> lock(this);
        for (auto& c : m_connected)
            if (c->dest() == pslot) c->alive = false;
        sweep();
    }

private:
    void sweep() {
        if (m_emitting == 0) m_connected.remove_if([](const std::unique_ptr<connection>& c) { return !c->alive; });
    }

    std::list<std::unique_ptr<connection>> m_connected;
    int m_emitting = 0;
};

template <class mt_policy = SIGSLOT_DEFAULT_MT_POLICY>
class signal0 : public _signal_n<mt_policy> {};

template <class A1, class mt_policy = SIGSLOT_DEFAULT_MT_POLICY>
class signal1 : public _signal_n<mt_policy, A1> {};

template <class A1, class A2, class mt_policy = SIGSLOT_DEFAULT_MT_POLICY>
class signal2 : public _signal_n<mt_policy, A1, A2> {};

template <class A1, class A2, class A3, class mt_policy = SIGSLOT_DEFAULT_MT_POLICY>
class signal3 : public _signal_n<mt_policy, A1, A2, A3> {};

}  // namespace sigslot
