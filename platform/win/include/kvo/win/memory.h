// Local memory handles. LMEM_FIXED only: the handle is the pointer (malloc).
#pragma once

#include "kvo/win/types.h"

#define LMEM_FIXED 0x0000u
#define LMEM_MOVEABLE 0x0002u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)

extern "C" {
// LMEM_MOVEABLE is accepted and gives fixed memory too.
KVO_API HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
KVO_API HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
// NULL on success (also for NULL), as on Windows.
KVO_API HLOCAL LocalFree(HLOCAL mem);
KVO_API LPVOID LocalLock(HLOCAL mem);
KVO_API BOOL LocalUnlock(HLOCAL mem);
KVO_API SIZE_T LocalSize(HLOCAL mem);
}
