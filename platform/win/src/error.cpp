/*
 * Keeps a last-error code for each thread and turns error codes into readable text. SetLastError
 * and GetLastError share one thread-local variable, so a code stored on one thread is not seen on
 * another, and a thread that has stored nothing reads 0. errorName does not use that variable: it
 * works only on the code it is given, so a caller passes it the result of GetLastError or an
 * HRESULT.
 */
#include "kvo/win/error.h"

namespace {
// Trivially destructible, so threads that outlive a library stay safe.
thread_local DWORD t_lastError = 0;
}  // namespace

// Reading does not reset the value, so repeated calls return the same code until this thread
// stores another.
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace kvo::win {

// Returns string literals, which live as long as the library is loaded and must not be freed. A
// code without an entry gives a fixed text, so the result is never null.
const char* errorName(DWORD error) {
    // HRESULT is signed and DWORD is not. Converting both the value and the case labels lets plain
    // error codes and failure codes share one switch: E_FAIL, 0x80004005, becomes -2147467259 on
    // both sides.
    switch (static_cast<HRESULT>(error)) {
// The # operator takes the argument as written, before it is expanded, so the text holds the name
// and not the number. Adjacent literals then join, giving for example "ERROR_ACCESS_DENIED: Access
// is denied."
#define KVO_NAME(code, text) \
    case static_cast<HRESULT>(code): return #code ": " text;
        // Order has no effect, but each entry needs a distinct value, because a repeated case
        // label does not compile.
        KVO_NAME(ERROR_SUCCESS, "The operation completed successfully.")
        KVO_NAME(ERROR_INVALID_FUNCTION, "Incorrect function.")
        KVO_NAME(ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.")
        KVO_NAME(ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.")
        KVO_NAME(ERROR_ACCESS_DENIED, "Access is denied.")
        KVO_NAME(ERROR_INVALID_HANDLE, "The handle is invalid.")
        KVO_NAME(ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available.")
        KVO_NAME(ERROR_OUTOFMEMORY, "Not enough memory resources are available.")
        KVO_NAME(ERROR_GEN_FAILURE, "A device attached to the system is not functioning.")
        KVO_NAME(ERROR_NOT_SUPPORTED, "The request is not supported.")
        KVO_NAME(ERROR_INVALID_PARAMETER, "The parameter is incorrect.")
        KVO_NAME(ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired.")
        KVO_NAME(ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.")
        KVO_NAME(ERROR_MOD_NOT_FOUND, "The specified module could not be found.")
        KVO_NAME(ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.")
        KVO_NAME(ERROR_BAD_PATHNAME, "The specified path is invalid.")
        KVO_NAME(ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.")
        KVO_NAME(ERROR_MORE_DATA, "More data is available.")
        KVO_NAME(WAIT_TIMEOUT, "The wait operation timed out.")
        KVO_NAME(ERROR_NO_MORE_ITEMS, "No more data is available.")
        KVO_NAME(ERROR_OPERATION_ABORTED, "The I/O operation has been aborted.")
        KVO_NAME(ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state.")
        KVO_NAME(ERROR_IO_PENDING, "Overlapped I/O operation is in progress.")
        KVO_NAME(ERROR_BADKEY, "The configuration registry key is invalid.")
        KVO_NAME(ERROR_CANTWRITE, "The configuration registry key could not be written.")
        KVO_NAME(ERROR_REGISTRY_CORRUPT, "The registry is corrupted.")
        KVO_NAME(ERROR_KEY_DELETED, "Illegal operation attempted on a registry key that has been marked for deletion.")
        KVO_NAME(ERROR_KEY_HAS_CHILDREN, "Cannot create a symbolic link in a registry key that already has subkeys.")
        KVO_NAME(ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target code page.")
        KVO_NAME(ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed.")
        KVO_NAME(ERROR_DEVICE_NOT_CONNECTED, "The device is not connected.")
        KVO_NAME(ERROR_TIMEOUT, "This operation returned because the timeout period expired.")
        KVO_NAME(E_NOTIMPL, "Not implemented.")
        KVO_NAME(E_NOINTERFACE, "No such interface supported.")
        KVO_NAME(E_POINTER, "Invalid pointer.")
        KVO_NAME(E_ABORT, "Operation aborted.")
        KVO_NAME(E_FAIL, "Unspecified error.")
        KVO_NAME(E_UNEXPECTED, "Catastrophic failure.")
        KVO_NAME(E_ACCESSDENIED, "General access denied error.")
        KVO_NAME(E_OUTOFMEMORY, "Out of memory.")
        KVO_NAME(E_INVALIDARG, "One or more arguments are invalid.")
        KVO_NAME(CLASS_E_NOAGGREGATION, "Class does not support aggregation.")
        KVO_NAME(CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class.")
        KVO_NAME(REGDB_E_CLASSNOTREG, "Class not registered.")
        KVO_NAME(CONNECT_E_NOCONNECTION, "No connection for this connection ID.")
        KVO_NAME(CONNECT_E_ADVISELIMIT, "Maximum number of connections reached.")
        KVO_NAME(CONNECT_E_CANNOTCONNECT, "Cannot connect.")
        KVO_NAME(TYPE_E_LIBNOTREGISTERED, "Library not registered.")
        KVO_NAME(TYPE_E_ELEMENTNOTFOUND, "Element not found.")
#undef KVO_NAME
        default: return "unknown error";
    }
}

}  // namespace kvo::win
