// Small conversions shared by the kernel-object sources.
#include <cerrno>

#include "kernel_internal.h"

namespace kvo::win::detail {

// Several errno values share one result: EACCES, EPERM, EISDIR and EROFS all give
// ERROR_ACCESS_DENIED, so the original errno cannot be recovered from it. An errno without a case,
// including one newly met, gives ERROR_GEN_FAILURE; only 0 gives ERROR_SUCCESS, so an unmapped
// failure is never taken for success.
DWORD win32ErrorFromErrno(int error) {
    switch (error) {
        case 0: return ERROR_SUCCESS;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case ENOSPC: return ERROR_DISK_FULL;
        case EBADF: return ERROR_INVALID_HANDLE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EBUSY: return ERROR_BUSY;
        case EPIPE: return ERROR_BROKEN_PIPE;
        case ENODEV:
        case ENXIO: return ERROR_DEV_NOT_EXIST;
        case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
        default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace kvo::win::detail
