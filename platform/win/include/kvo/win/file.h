// Files: the runtime's _wfopen with text and binary modes, and the framework's
// CFile / CStdioFile.
//
// Text mode (the default, or 't') writes "\n" as "\r\n" and reads "\r\n"
// as "\n"; binary mode ('b') passes bytes through. CStdioFile's ReadString
// and WriteString move text through the ANSI code page, as a wide-character
// build does with a file opened without an encoding. Share modes are
// accepted and not enforced.
#pragma once

#include <cstdio>

#include "kvo/win/cobject.h"
#include "kvo/win/cstring.h"
#include "kvo/win/exception.h"
#include "kvo/win/types.h"

using errno_t = int;

extern "C" {
// mode as fopen's, plus 't' (text, the default) and 'b'; ", ccs=..." is ignored.
KVO_API FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
KVO_API errno_t _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode);
KVO_API FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int shareFlag);
}

namespace kvo::win {
// The narrow form of _wfopen (path in UTF-8), with the same text-mode rule.
KVO_API FILE* openFile(const char* path, const char* mode);
}  // namespace kvo::win

class KVO_API CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile();
    // Throws CFileException* when the file cannot be opened.
    CFile(LPCTSTR fileName, UINT openFlags);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();
    virtual CString GetFilePath() const { return m_strFileName; }
    virtual CString GetFileName() const;
    virtual CString GetFileTitle() const;
    virtual void SetFilePath(LPCTSTR path) { m_strFileName = path; }

    static void Remove(LPCTSTR fileName);
    static void Rename(LPCTSTR oldName, LPCTSTR newName);

    HANDLE m_hFile;  // the file descriptor as a handle value; hFileNull when closed

protected:
    int fd() const;
    [[noreturn]] void throwErrno(int error) const;
    CString m_strFileName;
    BOOL m_bCloseOnDelete;
};

class KVO_API CStdioFile : public CFile {
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile();
    explicit CStdioFile(FILE* openStream);
    CStdioFile(LPCTSTR fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void Flush() override;
    void Close() override;
    void Abort() override;

    // Writes the text (converted to the ANSI code page); no newline is added.
    virtual void WriteString(LPCTSTR text);
    // Reads up to maxChars - 1 characters of one line, keeping its "\n";
    // nullptr at the end of the file.
    virtual LPTSTR ReadString(LPTSTR buffer, UINT maxChars);
    // Reads one line without its "\n"; FALSE at the end of the file.
    virtual BOOL ReadString(CString& line);

    FILE* m_pStream;
};
