/*
 * Implements waitable objects and the scoped lock that drives them. CEvent waits through the base
 * class on the kernel handle in m_hObject, which the base destructor closes, while critical
 * sections and mutexes lock a member of their own. CSingleLock borrows a CSyncObject and records
 * in m_bAcquired whether it holds it, so a repeated Lock acquires once and Unlock releases only
 * what this lock took. The object must therefore outlive the lock.
 */
#include "afxmt.h"

#include <chrono>

CSyncObject::CSyncObject(LPCTSTR) {}

CSyncObject::~CSyncObject() {
    if (m_hObject) CloseHandle(m_hObject);
}

// A null handle, a timeout and a failed wait all come back as FALSE.
BOOL CSyncObject::Lock(DWORD timeout) {
    return m_hObject && WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0;
}

BOOL CSyncObject::Unlock(LONG, LPLONG) { return TRUE; }

CCriticalSection::CCriticalSection() { InitializeCriticalSection(&m_sect); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock(DWORD timeout) {
    if (timeout == INFINITE) {
        EnterCriticalSection(&m_sect);
        return TRUE;
    }
    // Critical sections have no timed wait: poll until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    // The attempt comes before the deadline test, so a timeout of 0 still tries once.
    for (;;) {
        if (TryEnterCriticalSection(&m_sect)) return TRUE;
        if (std::chrono::steady_clock::now() >= deadline) return FALSE;
        Sleep(1);
    }
}

BOOL CCriticalSection::Unlock() {
    LeaveCriticalSection(&m_sect);
    return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCTSTR name, LPSECURITY_ATTRIBUTES sa) : CSyncObject(name) {
    m_hObject = CreateEventW(sa, manualReset, initiallyOwn, name);
    if (!m_hObject) AfxThrowResourceException();
}

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }

CMutex::CMutex(BOOL initiallyOwn, LPCTSTR name, LPSECURITY_ATTRIBUTES) : CSyncObject(name) {
    if (initiallyOwn) m_mutex.lock();
}

CMutex::~CMutex() = default;

BOOL CMutex::Lock(DWORD timeout) {
    if (timeout == INFINITE) {
        m_mutex.lock();
        return TRUE;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    // Same polling as in CCriticalSection::Lock; Sleep(1) yields the processor between attempts.
    for (;;) {
        if (m_mutex.try_lock()) return TRUE;
        if (std::chrono::steady_clock::now() >= deadline) return FALSE;
        Sleep(1);
    }
}

BOOL CMutex::Unlock() {
    m_mutex.unlock();
    return TRUE;
}

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object) {
    if (!object) AfxThrowInvalidArgException();
    if (initialLock) Lock();
}

BOOL CSingleLock::Lock(DWORD timeout) {
    if (m_bAcquired) return TRUE;  // already held through this lock
    m_bAcquired = m_pObject->Lock(timeout);
    return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
    // If the object refuses to unlock, m_bAcquired stays set and the call can be repeated.
    // Unlocking when nothing is held reports TRUE.
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock();
    return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG count, LPLONG prevCount) {
    if (m_bAcquired) m_bAcquired = !m_pObject->Unlock(count, prevCount);
    return !m_bAcquired;
}
