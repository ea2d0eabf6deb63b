// kernel32-level API: handles and waits, events, threads, overlapped file
// I/O, critical sections, interlocked operations, tick counts and sleeping.
//
// Every HANDLE here names an object in the one process-wide handle table of
// kvo/win/kernel_object.h, so a wait may mix events, threads, files, serial
// ports and HID devices. Functions set the thread's last error as Windows
// does (GetLastError, from kvo/win/error.h).
#pragma once

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kvo/win/error.h"
#include "kvo/win/kernel_object.h"
#include "kvo/win/types.h"

// ---- wait results and thread states -------------------------------------
// Guarded: the error header may carry the same values.
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_ABANDONED_0
#define WAIT_ABANDONED_0 0x00000080u
#endif
#ifndef WAIT_IO_COMPLETION
#define WAIT_IO_COMPLETION 0x000000C0u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 258u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
#ifndef MAXIMUM_WAIT_OBJECTS
#define MAXIMUM_WAIT_OBJECTS 64
#endif
#ifndef STATUS_PENDING
#define STATUS_PENDING 0x00000103u
#endif
#ifndef STILL_ACTIVE
#define STILL_ACTIVE STATUS_PENDING
#endif

// ---- access rights (recorded, not enforced) -------------------------------
// Guarded: the registry header defines some of them too.
#ifndef DELETE
#define DELETE 0x00010000u
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#endif
#ifndef EVENT_MODIFY_STATE
#define EVENT_MODIFY_STATE 0x0002u
#endif
#ifndef EVENT_ALL_ACCESS
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3u)
#endif
#ifndef THREAD_ALL_ACCESS
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFFu)
#endif
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000u
#endif
#ifndef GENERIC_WRITE
#define GENERIC_WRITE 0x40000000u
#endif
#ifndef GENERIC_EXECUTE
#define GENERIC_EXECUTE 0x20000000u
#endif
#ifndef GENERIC_ALL
#define GENERIC_ALL 0x10000000u
#endif

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

// ---- threads --------------------------------------------------------------
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

using THREAD_START_ROUTINE = DWORD (*)(LPVOID);
using LPTHREAD_START_ROUTINE = THREAD_START_ROUTINE;
using PTHREAD_START_ROUTINE = THREAD_START_ROUTINE;

// ---- files ----------------------------------------------------------------
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// One overlapped request. Internal holds STATUS_PENDING while the request
// runs and, once it has finished, the Win32 error code it finished with
// (0 for success); InternalHigh holds the bytes transferred. Both are
// written under the wait lock (kvo::win::completeOverlapped).
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

#define HasOverlappedIoCompleted(ov) (((ov)->Internal) != STATUS_PENDING)

using LPOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD errorCode, DWORD transferred, LPOVERLAPPED ov);

// ---- critical sections ----------------------------------------------------
// Recursive. The Windows field names are kept for code that peeks at them
// in diagnostics; OwningThread and RecursionCount are only meaningful to the
// owning thread.
struct CRITICAL_SECTION {
    pthread_mutex_t Mutex;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;  // the owner's thread id, as on Windows
    ULONG_PTR SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;
using RTL_CRITICAL_SECTION = CRITICAL_SECTION;

extern "C" {

// ---- handles and waits ----------------------------------------------------
KVO_API BOOL CloseHandle(HANDLE h);
KVO_API BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target,
                             DWORD desiredAccess, BOOL inheritHandle, DWORD options);
KVO_API DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
KVO_API DWORD WaitForSingleObjectEx(HANDLE h, DWORD milliseconds, BOOL alertable);
KVO_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
KVO_API DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       BOOL alertable);

// ---- events ---------------------------------------------------------------
KVO_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
KVO_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
KVO_API BOOL SetEvent(HANDLE h);
KVO_API BOOL ResetEvent(HANDLE h);
KVO_API BOOL PulseEvent(HANDLE h);

// ---- threads and process ------------------------------------------------
KVO_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                            LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
KVO_API uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                                 unsigned initFlag, unsigned* threadId);
[[noreturn]] KVO_API void _endthreadex(unsigned exitCode);
[[noreturn]] KVO_API void ExitThread(DWORD exitCode);
KVO_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
KVO_API DWORD ResumeThread(HANDLE thread);
KVO_API HANDLE GetCurrentThread();
KVO_API HANDLE GetCurrentProcess();
KVO_API DWORD GetCurrentThreadId();
KVO_API DWORD GetCurrentProcessId();
KVO_API DWORD GetThreadId(HANDLE thread);
KVO_API BOOL SetThreadPriority(HANDLE thread, int priority);
KVO_API int GetThreadPriority(HANDLE thread);
KVO_API HRESULT SetThreadDescription(HANDLE thread, PCWSTR description);
// The copy is allocated with malloc; release it with LocalFree (or free).
KVO_API HRESULT GetThreadDescription(HANDLE thread, PWSTR* description);

// ---- files and overlapped requests ----------------------------------------
KVO_API HANDLE CreateFileW(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES sa,
                           DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
KVO_API BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov);
KVO_API BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov);
KVO_API BOOL CancelIo(HANDLE h);
KVO_API BOOL CancelIoEx(HANDLE h, LPOVERLAPPED ov);
KVO_API BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD transferred, BOOL wait);
// Waits at most `milliseconds` for the request (WAIT_TIMEOUT as last error).
KVO_API BOOL GetOverlappedResultEx(HANDLE h, LPOVERLAPPED ov, LPDWORD transferred, DWORD milliseconds,
                                   BOOL alertable);
KVO_API BOOL FlushFileBuffers(HANDLE h);
KVO_API DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh);
KVO_API BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size);
KVO_API DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD moveMethod);
KVO_API BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
KVO_API BOOL SetEndOfFile(HANDLE h);
KVO_API BOOL DeleteFileW(LPCWSTR name);

// ---- critical sections ----------------------------------------------------
KVO_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
KVO_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
KVO_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
KVO_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
KVO_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
KVO_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---- time -------------------------------------------------------------------
KVO_API DWORD GetTickCount();
KVO_API ULONGLONG GetTickCount64();
KVO_API DWORD timeGetTime();
KVO_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
KVO_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
KVO_API void Sleep(DWORD milliseconds);
KVO_API DWORD SleepEx(DWORD milliseconds, BOOL alertable);

}  // extern "C"

#define CreateEvent CreateEventW
#define OpenEvent OpenEventW
#define CreateFile CreateFileW
#define DeleteFile DeleteFileW

// ---- interlocked operations -----------------------------------------------
// Sequentially consistent, as the Windows full-barrier forms. Each returns
// what Windows returns: Increment/Decrement the new value, Exchange and
// ExchangeAdd the old value, CompareExchange the initial value.
#define KVO_INTERLOCKED_OPS(T, SUFFIX)                                                  \
    inline T InterlockedIncrement##SUFFIX(T volatile* p) {                              \
        return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST);                              \
    }                                                                                   \
    inline T InterlockedDecrement##SUFFIX(T volatile* p) {                              \
        return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST);                              \
    }                                                                                   \
    inline T InterlockedExchange##SUFFIX(T volatile* p, T v) {                          \
        return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);                             \
    }                                                                                   \
    inline T InterlockedExchangeAdd##SUFFIX(T volatile* p, T v) {                       \
        return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);                              \
    }                                                                                   \
    inline T InterlockedCompareExchange##SUFFIX(T volatile* p, T exchange, T comparand) { \
        __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST,   \
                                    __ATOMIC_SEQ_CST);                                  \
        return comparand;                                                               \
    }

KVO_INTERLOCKED_OPS(LONG, )
// Reference counts are often declared ULONG / DWORD; accept them as Windows
// code casts them anyway.
KVO_INTERLOCKED_OPS(ULONG, )
KVO_INTERLOCKED_OPS(LONGLONG, 64)
KVO_INTERLOCKED_OPS(ULONGLONG, 64)
#undef KVO_INTERLOCKED_OPS

inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- platform extensions ----------------------------------------------------
namespace kvo::win {

// Thread names: kept whole for diagnostics; the OS gets the first 15 bytes
// of the UTF-8 form, cut at a character boundary.
KVO_API bool setThreadName(HANDLE thread, std::wstring name);
KVO_API std::wstring threadName(HANDLE thread);
// The UTF-8 name the OS is given for a full name (exposed for tests).
KVO_API std::string osThreadName(const std::wstring& name);

// Threads created with a start routine inside `module` (its load base, as
// LoadLibrary answers) that have not ended yet. DllCanUnloadNow says S_FALSE
// while this is non-zero.
KVO_API std::size_t liveThreadCount(HMODULE module);
// CreateThread for a library that runs a module's code through a start
// routine of its own (entering the module's state first): the thread counts
// against `owner` instead of the library.
KVO_API HANDLE createModuleThread(HMODULE owner, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                                  DWORD creationFlags, LPDWORD threadId);

// Device paths: CreateFile asks the opener registered for the longest
// matching prefix (case-insensitive, e.g. L"COM", L"\\\\.\\COM") before it
// treats a name as a file. An opener answers a handle, INVALID_HANDLE_VALUE
// with the last error set, or nullptr for "not mine" (the next shorter
// prefix, then the file system, is tried). Registering an empty function
// removes the opener.
using DeviceOpener = std::function<HANDLE(const std::wstring& path, DWORD desiredAccess, DWORD shareMode,
                                          DWORD flagsAndAttributes)>;
KVO_API void registerDeviceOpener(const std::wstring& prefix, DeviceOpener opener);

// Overlapped request helpers for FileObject implementations. beginOverlapped
// marks the request pending and resets its event; completeOverlapped records
// the result (a Win32 error code, 0 for success) and sets the event; both
// under the wait lock, waking every waiter. The caller must have finished
// writing into the request's buffer before completeOverlapped.
KVO_API void beginOverlapped(OVERLAPPED* ov);
KVO_API void completeOverlapped(OVERLAPPED* ov, DWORD error, DWORD transferred);
// As completeOverlapped, for a caller already holding the wait lock.
KVO_API void completeOverlappedLocked(OVERLAPPED* ov, DWORD error, DWORD transferred);

// Pending overlapped reads of a FileObject whose data arrives on another
// thread (a device reader). Requests complete in the order they were made;
// each is completed through completeOverlapped.
class KVO_API PendingReads {
public:
    PendingReads();
    ~PendingReads();  // fails what is left with ERROR_OPERATION_ABORTED
    PendingReads(const PendingReads&) = delete;
    PendingReads& operator=(const PendingReads&) = delete;

    // Queues a read made by the calling thread (beginOverlapped is done
    // here); answers FALSE with ERROR_IO_PENDING as ReadFile does.
    BOOL add(void* buffer, DWORD size, OVERLAPPED* ov);
    bool empty() const;
    // Completes the oldest request with `data`: at most the request's size
    // is copied; longer data completes it with ERROR_MORE_DATA. Answers
    // false when nothing is pending.
    bool completeNext(const void* data, DWORD size);
    // Completes every request with `error` (the device went away, ...).
    std::size_t failAll(DWORD error);
    // Cancels the requests of one thread (CancelIo), one request or all
    // (CancelIoEx). When these return, the cancelled requests are complete
    // with ERROR_OPERATION_ABORTED and nothing more is written into their
    // buffers. Each answers how many requests it cancelled.
    std::size_t cancelThread(DWORD threadId);
    std::size_t cancelRequest(OVERLAPPED* ov);
    std::size_t cancelAll() { return failAll(995 /* ERROR_OPERATION_ABORTED */); }

private:
    struct Impl;
    Impl* impl_;
};

// Tick count start: by default GetTickCount64 counts milliseconds of
// CLOCK_MONOTONIC (time since boot, as on Windows). The setting
// KVO_TICK_OFFSET (decimal milliseconds, read at first use) makes it start
// at that value instead. Tests set the tick count directly: from now on it
// reads `startMs` plus the time elapsed; nullopt returns to the default.
KVO_API void setTickOffsetForTests(std::optional<ULONGLONG> startMs);

}  // namespace kvo::win
