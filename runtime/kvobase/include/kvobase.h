// The base runtime as the modules see it: assertion reports, the key tree,
// unit prefixes and named worker threads.
#pragma once

#include "kvo/win/cstring.h"
#include "kvo/win/kernel.h"
#include "kvo/win/types.h"

#include "KeyNode.h"

// ---- assertion reports ----------------------------------------------------
// Reports a failed internal check and returns: the caller goes on with its
// own failure value. The source is reported as given (a bare name such as
// "COMBase" or a path such as "Pemra_FRC\CPemra_FRC"); a null message means
// "no message" (an empty one is reported as empty). Reports go to the
// process-wide sink of kvo/base/assert.h, standard error by default.
KVO_API void KvoAssertFailed(LPCTSTR source, int line, LPCTSTR expression, LPCTSTR message = nullptr);
// Narrow texts are read in the ANSI code page, as the Windows A functions do.
KVO_API void KvoAssertFailed(const char* source, int line, const char* expression, const char* message = nullptr);

namespace kvo::base {
// The report behind KVO_ASSERT: `file` is a compiler file name (UTF-8) whose
// folders and extension are dropped, so "src/Pemra/CPemra_FRC.cpp" reports
// as "CPemra_FRC".
KVO_API void assertFailedAt(const char* file, int line, LPCTSTR expression, LPCTSTR message);
inline bool checkAssert(bool ok, const char* file, int line, LPCTSTR expression, LPCTSTR message) {
    if (!ok) assertFailedAt(file, line, expression, message);
    return ok;
}
}  // namespace kvo::base

// KVO_ASSERT(expr) reports a false `expr` with the source name of the file
// and its text, and answers the truth of `expr`, so that
//     if (!KVO_ASSERT(pDevice != 0)) return FALSE;
// reports and takes the failure path in one line.
#define KVO_ASSERT(expr) ::kvo::base::checkAssert(static_cast<bool>(expr), __FILE__, __LINE__, L"" #expr, nullptr)
#define KVO_ASSERT_MSG(expr, message) \
    ::kvo::base::checkAssert(static_cast<bool>(expr), __FILE__, __LINE__, L"" #expr, (message))

// ---- unit prefixes ----------------------------------------------------------
// The SI prefix of a coefficient to the base unit: 1e-3 'm', 1e-6 L'\u00b5'
// (the micro sign), 1e3 'k', ... from 1e-24 'y' to 1e24 'Y'. The
// coefficient 1.0 itself answers ' ' (the base unit needs no prefix, and
// callers treat 1.0 as the valid fallback); anything that is no power of
// 1000 within a relative 1e-9, zero, negative and non-finite values answer
// 0 (no prefix).
KVO_API TCHAR KvoCoefficientToPrefix(double coefficient);
// The coefficient of a prefix letter ('u' is taken for micro as well, ' '
// gives 1.0); 0.0 for a letter that is no prefix.
KVO_API double KvoPrefixToCoefficient(TCHAR prefix);
// A unit text: with `usePrefix` and a coefficient that has a prefix other
// than ' ', that prefix before the unit name ("mV" for 1e-3 and "V");
// otherwise the unit name alone.
KVO_API CString KvoPrefixedUnitText(BOOL usePrefix, LPCTSTR unitName, double coefficient);

// ---- named worker threads ---------------------------------------------------
// Starts `procedure(argument)` on a new thread named `threadName` (the whole
// name is kept for diagnostics, the OS gets its first 15 bytes) and answers
// the thread's handle, which the caller closes; null when the thread could
// not be started (last error set). The thread counts against the library
// that holds `procedure` (a module is not unloadable while its worker runs),
// not against the runtime. The procedure runs in the framework module state
// that was current on the starting thread (a module that starts its worker
// from one of its entries has its own state there). `sourceFile` and `line`
// name the starting code in diagnostics (kvo::base::runningNamedThreads).
KVO_API HANDLE KvoStartNamedThread(LPCTSTR threadName, LPCTSTR sourceFile, int line,
                                   LPTHREAD_START_ROUTINE procedure, LPVOID argument);
KVO_API HANDLE KvoStartNamedThread(LPCTSTR threadName, const char* sourceFile, int line,
                                   LPTHREAD_START_ROUTINE procedure, LPVOID argument);
