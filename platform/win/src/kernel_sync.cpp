// Critical sections: recursive mutexes with the owner bookkeeping Windows
// keeps in the structure.
#include <cerrno>

#include "kernel_internal.h"

extern "C" {

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    int rc = pthread_mutex_init(&cs->Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->LockCount = -1;  // Windows' "unlocked" value
    cs->RecursionCount = 0;
    cs->OwningThread = nullptr;
    cs->SpinCount = spinCount;  // spinning is left to the mutex implementation
    if (rc != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// The bookkeeping fields are written only by the owner, with the mutex held.
static void noteEntered(LPCRITICAL_SECTION cs) {
    if (++cs->RecursionCount == 1) cs->OwningThread = (HANDLE)(ULONG_PTR)GetCurrentThreadId();
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    pthread_mutex_lock(&cs->Mutex);
    noteEntered(cs);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
    noteEntered(cs);
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (--cs->RecursionCount == 0) cs->OwningThread = nullptr;
    pthread_mutex_unlock(&cs->Mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->Mutex); }

}  // extern "C"
