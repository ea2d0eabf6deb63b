/*
 * Implements the Local* memory calls directly on the C heap, so a handle is the block's own
 * address and locking it costs nothing.
 */
#include "kvo/win/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "kvo/win/error.h"

extern "C" {

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Zero bytes are raised to one, so a null result means only that memory ran out.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) {
    SIZE_T old = mem ? malloc_usable_size(mem) : 0;
    void* p = std::realloc(mem, bytes ? bytes : 1);
    // A failed realloc leaves the old block valid and still owned by the caller.
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(static_cast<char*>(p) + old, 0, bytes - old);
    return p;
}

HLOCAL LocalFree(HLOCAL mem) {
    std::free(mem);
    return nullptr;
}

LPVOID LocalLock(HLOCAL mem) { return mem; }
BOOL LocalUnlock(HLOCAL) { return FALSE; }  // fixed memory has no lock count
// The usable size may exceed the size asked for.
SIZE_T LocalSize(HLOCAL mem) { return mem ? malloc_usable_size(mem) : 0; }

}  // extern "C"
