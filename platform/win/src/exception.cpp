/*
 * Builds, throws and reports the exception objects. A throw helper turns an errno or a Windows
 * error code into a cause, stores both in a heap object and throws the pointer, so handlers catch
 * by pointer and release the object through Delete. The text comes from the virtual
 * GetErrorMessage, which ReportError calls before handing the result to the installed reporter, or
 * to stderr when none is set. That reporter is the one piece of state shared by the whole process,
 * and a mutex guards it.
 */
#include "kvo/win/exception.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <mutex>

#include "kvo/win/codepage.h"
#include "kvo/win/error.h"

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CResourceException, CSimpleException)
IMPLEMENT_DYNAMIC(CUserException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

struct Reporter {
    std::mutex lock;
    kvo::win::ExceptionReporter fn;
};
// Allocated on first use and never freed, so the mutex and the function still exist when
// destructors of static objects report an error at exit.
Reporter& reporter() {
    static Reporter* r = new Reporter;
    return *r;
}

// Ignores the message box type and answers as if the user had pressed OK.
int defaultReport(const wchar_t* text, UINT) {
    std::fprintf(stderr, "%s\n", kvo::win::toUtf8(text).c_str());
    return 1;  // IDOK
}

// Cuts text that does not fit and still returns TRUE: "Access" into a buffer of 5 becomes "Acce"
// plus the terminator. FALSE means only that there was no buffer to write to.
BOOL copyMessage(const wchar_t* text, LPTSTR error, UINT maxError) {
    if (!error || maxError == 0) return FALSE;
    std::size_t n = std::wcslen(text);
    if (n >= maxError) n = maxError - 1;
    std::wmemcpy(error, text, n);
    error[n] = 0;
    return TRUE;
}

}  // namespace

namespace kvo::win {
// An empty function brings back the stderr output, as ReportError tests the function before
// calling it.
void setExceptionReporter(ExceptionReporter fn) {
    auto& r = reporter();
    std::lock_guard g(r.lock);
    r.fn = std::move(fn);
}
}  // namespace kvo::win

CException::~CException() = default;

// The object may be gone after this call, so the caller must not touch it again.
void CException::Delete() {
    if (m_bAutoDelete > 0) delete this;
}

// The base class has no text of its own. FALSE sends ReportError on to its fallbacks, and the
// emptied buffer gives a caller that ignores the result a valid string.
BOOL CException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext) *helpContext = 0;
    if (error && maxError) *error = 0;
    return FALSE;
}

// Tries the exception's own text first, then the string resource messageId, then a fixed sentence.
// The exception's own text is limited to 511 characters by the local buffer.
int CException::ReportError(UINT type, UINT messageId) {
    wchar_t text[512];
    CString message;
    if (GetErrorMessage(text, 512, nullptr))
        message = text;
    else if (messageId == 0 || !message.LoadStringW(nullptr, messageId))
        message = L"No error message is available.";
    // The function is copied under the lock and called after the lock is released. The mutex is
    // not recursive, so a reporter that itself calls ReportError or setExceptionReporter would
    // otherwise deadlock.
    kvo::win::ExceptionReporter fn;
    {
        auto& r = reporter();
        std::lock_guard g(r.lock);
        fn = r.fn;
    }
    return fn ? fn(message.GetString(), type) : defaultReport(message.GetString(), type);
}

BOOL CSimpleException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext) *helpContext = 0;
    return copyMessage(messageText(), error, maxError);
}

CFileException::CFileException(int cause, LONG osError, LPCTSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

BOOL CFileException::GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext) *helpContext = 0;
    const wchar_t* what = L"An unknown error occurred while accessing %s.";
    switch (m_cause) {
        case none: what = L"No error occurred."; break;
        case fileNotFound: what = L"%s was not found."; break;
        case badPath: what = L"%s contains an incorrect path."; break;
        case tooManyOpenFiles: what = L"%s could not be opened because there are too many open files."; break;
        case accessDenied: what = L"Access to %s was denied."; break;
        case invalidFile: what = L"An invalid file handle was associated with %s."; break;
        case removeCurrentDir: what = L"%s could not be removed because it is the current directory."; break;
        case directoryFull: what = L"%s could not be created because the directory is full."; break;
        case badSeek: what = L"Seek failed on %s."; break;
        case hardIO: what = L"A hardware I/O error was reported while accessing %s."; break;
        case sharingViolation: what = L"A sharing violation occurred while accessing %s."; break;
        case lockViolation: what = L"A locking violation occurred while accessing %s."; break;
        case diskFull: what = L"Disk full while accessing %s."; break;
        case endOfFile: what = L"An attempt was made to access %s past its end."; break;
        default: break;
    }
    // Keeps the sentence readable without a name, as in "Access to an unnamed file was denied."
    CString name = m_strFileName.IsEmpty() ? CString(L"an unnamed file") : m_strFileName;
    CString text;
    text.Format(what, name);
    return copyMessage(text.GetString(), error, maxError);
}

// Several errno values share one cause, so the exact reason survives only in m_lOsError. ELOOP is
// also what open reports when O_NOFOLLOW meets a link, so such a refusal appears as badPath.
int CFileException::ErrnoToException(int error) {
    switch (error) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return accessDenied;
        case EBADF: return invalidFile;
        case ESPIPE:
        case EINVAL: return badSeek;
        case EIO: return hardIO;
        case ETXTBSY:
        case EBUSY: return sharingViolation;
        case EDEADLK: return lockViolation;
        case ENOSPC:
        case EDQUOT: return diskFull;
        default: return genericException;
    }
}

// The counterpart of ErrnoToException for Windows codes; the two number ranges overlap, so a value
// must go to the mapper it belongs to.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case ERROR_SUCCESS: return none;
        case ERROR_FILE_NOT_FOUND: return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME: return badPath;
        case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return accessDenied;
        case ERROR_INVALID_HANDLE: return invalidFile;
        case ERROR_SEEK:
        case ERROR_NEGATIVE_SEEK: return badSeek;
        case ERROR_SHARING_VIOLATION: return sharingViolation;
        case ERROR_LOCK_VIOLATION: return lockViolation;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return diskFull;
        case ERROR_HANDLE_EOF: return endOfFile;
        default: return genericException;
    }
}

// Here m_lOsError holds an errno, while ThrowOsError puts a Windows code there. Code that handles
// both should compare m_cause.
void CFileException::ThrowErrno(int error, LPCTSTR fileName) {
    throw new CFileException(ErrnoToException(error), error, fileName);
}

void CFileException::ThrowOsError(LONG osError, LPCTSTR fileName) {
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

void AfxThrowMemoryException() {
    // Shared and never deleted, as the allocation that failed may not be repeated.
    static CMemoryException* shared = new CMemoryException(FALSE);
    throw shared;
}
void AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
void AfxThrowResourceException() { throw new CResourceException(); }
void AfxThrowUserException() { throw new CUserException(); }
// Takes the cause as given, without mapping, for callers that know it better than the error number
// tells.
void AfxThrowFileException(int cause, LONG osError, LPCTSTR fileName) {
    throw new CFileException(cause, osError, fileName);
}
