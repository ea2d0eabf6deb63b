// The framework's exception classes. They are thrown by pointer
// (`throw new CFileException(...)`, caught as `CException* e`, released with
// e->Delete()), as the module code expects.
#pragma once

#include <functional>

#include "kvo/win/cobject.h"
#include "kvo/win/cstring.h"
#include "kvo/win/types.h"

class KVO_API CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    ~CException() override;
    // Frees a heap exception; exceptions that are not auto-delete stay.
    void Delete();
    // Copies the message (cut to maxError - 1) and answers TRUE when there is one.
    virtual BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const;
    // Shows the message through the exception reporter (message boxes are
    // not available at this level); messageId's text is the fallback when the
    // exception has no message. Answers the reporter's result.
    virtual int ReportError(UINT type = 0, UINT messageId = 0);

    BOOL m_bAutoDelete;
};

// Exceptions with a fixed message.
class KVO_API CSimpleException : public CException {
    DECLARE_DYNAMIC(CSimpleException)
public:
    explicit CSimpleException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

protected:
    virtual const wchar_t* messageText() const { return L"An unsupported operation was attempted."; }
};

class KVO_API CMemoryException : public CSimpleException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    explicit CMemoryException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

protected:
    const wchar_t* messageText() const override { return L"Out of memory."; }
};

class KVO_API CNotSupportedException : public CSimpleException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    explicit CNotSupportedException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}
};

class KVO_API CInvalidArgException : public CSimpleException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    explicit CInvalidArgException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

protected:
    const wchar_t* messageText() const override { return L"Encountered an improper argument."; }
};

class KVO_API CResourceException : public CSimpleException {
    DECLARE_DYNAMIC(CResourceException)
public:
    explicit CResourceException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

protected:
    const wchar_t* messageText() const override { return L"A required resource was unavailable."; }
};

// Thrown after the user was already told (e.g. a failed data exchange).
class KVO_API CUserException : public CSimpleException {
    DECLARE_DYNAMIC(CUserException)
public:
    explicit CUserException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

protected:
    const wchar_t* messageText() const override { return L"Operation cancelled."; }
};

class KVO_API CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCTSTR fileName = nullptr);
    BOOL GetErrorMessage(LPTSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    // errno values and Win32 error codes to causes.
    static int ErrnoToException(int error);
    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowErrno(int error, LPCTSTR fileName = nullptr);
    [[noreturn]] static void ThrowOsError(LONG osError, LPCTSTR fileName = nullptr);

    int m_cause;
    LONG m_lOsError;  // errno of the failed call, -1 if none
    CString m_strFileName;
};

[[noreturn]] KVO_API void AfxThrowMemoryException();
[[noreturn]] KVO_API void AfxThrowNotSupportedException();
[[noreturn]] KVO_API void AfxThrowInvalidArgException();
[[noreturn]] KVO_API void AfxThrowResourceException();
[[noreturn]] KVO_API void AfxThrowUserException();
[[noreturn]] KVO_API void AfxThrowFileException(int cause, LONG osError = -1, LPCTSTR fileName = nullptr);

namespace kvo::win {
// Where CException::ReportError sends its text. The default writes it to
// standard error and answers 1 (IDOK). The window system installs a message
// box here; tests install a recorder. An empty function restores the default.
using ExceptionReporter = std::function<int(const wchar_t* text, UINT type)>;
KVO_API void setExceptionReporter(ExceptionReporter reporter);
}  // namespace kvo::win
