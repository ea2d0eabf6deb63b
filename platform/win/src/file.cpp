/*
 * Provides file access over POSIX descriptors and stdio streams. CFile works directly on a
 * descriptor, while CStdioFile goes through a FILE*, which in text mode is a translating stream
 * laid over a second, binary one. Both keep their open state in m_hFile, but it holds a descriptor
 * number in the first and a stream pointer in the second, so the overrides in CStdioFile work on
 * m_pStream instead. Open reports failure by its result and the optional exception object, whereas
 * the other operations throw. Abort drops the file without throwing, which is why destructors and
 * a repeated Open use it.
 */
#include "kvo/win/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "kvo/win/codepage.h"

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// ---- text-mode streams --------------------------------------------------------
// A stream over a binary FILE that writes "\n" as "\r\n" and reads "\r\n" as "\n".
struct TextCookie {
    // Owned by the cookie: textClose closes it together with the outer stream.
    FILE* raw;
};

// Fills the buffer with translated bytes, so the four bytes "a\r\nb" come back as three, "a\nb". A
// result of 0 tells stdio that the end is reached.
ssize_t textRead(void* c, char* buf, size_t size) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    size_t n = 0;
    while (n < size) {
        int ch = std::getc(raw);
        if (ch == EOF) break;
        if (ch == '\r') {
            // A '\r' can only be judged by the byte after it. A byte other than '\n' is pushed
            // back to be examined in its own turn: "\r\r\n" yields a plain '\r' and then '\n'.
            int next = std::getc(raw);
            if (next == '\n') {
                buf[n++] = '\n';
                continue;
            }
            if (next != EOF) std::ungetc(next, raw);
        }
        buf[n++] = static_cast<char>(ch);
    }
    // Bytes gathered before an error are delivered first. The raw stream's error flag stays set,
    // so a later call that gets nothing returns -1.
    if (n == 0 && std::ferror(raw)) return -1;
    return static_cast<ssize_t>(n);
}

// Returns the number of bytes taken from the caller, not the number put out: "a\n" writes three
// bytes but must count as two, or stdio would misjudge what was accepted.
ssize_t textWrite(void* c, const char* buf, size_t size) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    for (size_t i = 0; i < size; ++i) {
        if (buf[i] == '\n' && std::putc('\r', raw) == EOF) return -1;
        if (std::putc(buf[i], raw) == EOF) return -1;
    }
    return static_cast<ssize_t>(size);
}

// Offsets are positions in the raw stream, where a line end from textWrite takes two bytes. stdio
// expects the resulting position back through the same pointer.
int textSeek(void* c, off64_t* offset, int whence) {
    FILE* raw = static_cast<TextCookie*>(c)->raw;
    if (fseeko(raw, static_cast<off_t>(*offset), whence) != 0) return -1;
    *offset = ftello(raw);
    return 0;
}

// Closing the raw stream writes out what it still buffers, so its result can carry a late write
// error. The cookie is freed either way.
int textClose(void* c) {
    auto* cookie = static_cast<TextCookie*>(c);
    int r = std::fclose(cookie->raw);
    delete cookie;
    return r;
}

struct ParsedMode {
    std::string posix;  // for fopen, without 't'
    bool text = true;
    bool valid = false;
};

// Splits a Windows mode into the part stdio knows and the text flag: "r+b" gives "r+" and binary,
// while "r" alone stays text. A second access letter, as in "rw", or an unknown character returns
// early with valid still false.
ParsedMode parseMode(std::string_view mode) {
    ParsedMode m;
    auto comma = mode.find(',');
    if (comma != std::string_view::npos) mode = mode.substr(0, comma);  // ", ccs=..." not supported: ignored
    for (char ch : mode) {
        switch (ch) {
            case 'r':
            case 'w':
            case 'a':
                if (!m.posix.empty()) return m;
                m.posix += ch;
                break;
            case '+':
            case 'x':
                m.posix += ch;
                break;
            case 'b': m.text = false; break;
            case 't': m.text = true; break;
            case 'c':
            case 'n':
            case 'N':
            case 'S':
            case 'R':
            case 'T':
            case 'D':
            case ' ': break;  // commit, no-inherit and cache hints
            default: return m;
        }
    }
    // Catches modes that passed the loop without starting with an access letter, such as "b",
    // which leaves posix empty, or "+".
    m.valid = !m.posix.empty() && (m.posix[0] == 'r' || m.posix[0] == 'w' || m.posix[0] == 'a');
    return m;
}

std::string utf8Path(LPCTSTR path) { return kvo::win::toUtf8(path ? path : L""); }

// A stream opened with the open(2) flags of its stdio mode. A file the call
// may create is opened with O_NOFOLLOW: a link planted under the name (in a
// folder others can write) fails the open instead of having the bytes
// written into whatever file it points at.
// `create` makes an "r+" stream create a missing file (keeping an existing
// one's contents) in the same open.
FILE* openStream(const char* path, const std::string& posixMode, bool create) {
    // posixMode must be a valid result of parseMode, since its first character is read without a
    // check. With '+' the stream opens for both directions; otherwise 'r' reads and 'w' or 'a'
    // writes.
    const bool plus = posixMode.find('+') != std::string::npos;
    int flags = (plus ? O_RDWR : posixMode[0] == 'r' ? O_RDONLY : O_WRONLY) | O_CLOEXEC;
    if (create) flags |= O_CREAT;
    if (posixMode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    if (posixMode[0] == 'a') flags |= O_CREAT | O_APPEND;
    if (posixMode.find('x') != std::string::npos) flags |= O_EXCL;
    // Has to follow every line that may add O_CREAT, or those modes would open without it.
    if (flags & O_CREAT) flags |= O_NOFOLLOW;
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    // Creation, truncation and exclusivity were settled by open, so fdopen gets only the access
    // letter and '+'.
    std::string fdMode(1, posixMode[0]);
    if (plus) fdMode += '+';
    FILE* f = ::fdopen(fd, fdMode.c_str());
    if (!f) {
        // close may overwrite errno, and the caller needs the reason fdopen failed.
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

// Binary modes return the raw stream itself; text modes return an outer stream wrapped around it.
// Every failure is a null result with the reason in errno.
FILE* openFileCreating(const char* path, const char* mode, bool create) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    ParsedMode m = parseMode(mode);
    if (!m.valid) {
        errno = EINVAL;
        return nullptr;
    }
    FILE* raw = openStream(path, m.posix, create);
    if (!raw || !m.text) return raw;
    // From here the outer stream owns both the cookie and raw: closing it runs textClose, which
    // releases them. Closing raw separately would close it twice.
    auto* cookie = new TextCookie{raw};
    cookie_io_functions_t io{textRead, textWrite, textSeek, textClose};
    FILE* f = fopencookie(cookie, m.posix.c_str(), io);
    if (!f) {
        // No outer stream exists to run textClose, so both pieces are released by hand, with errno
        // kept across the cleanup.
        int e = errno;
        std::fclose(raw);
        delete cookie;
        errno = e;
    }
    return f;
}

}  // namespace

namespace kvo::win {

// Without the create flag, "r+" fails on a missing file, as in standard stdio.
FILE* openFile(const char* path, const char* mode) { return openFileCreating(path, mode, false); }

}  // namespace kvo::win

extern "C" {

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return kvo::win::openFile(kvo::win::toUtf8(path).c_str(), kvo::win::toUtf8(mode).c_str());
}

// On failure *file is null and the result is the errno left by _wfopen. Only a null file argument
// returns before anything is attempted.
errno_t _wfopen_s(FILE** file, const wchar_t* path, const wchar_t* mode) {
    if (!file) return EINVAL;
    *file = _wfopen(path, mode);
    return *file ? 0 : errno;
}

// The sharing argument is ignored, so no other open of the file is kept out.
FILE* _wfsopen(const wchar_t* path, const wchar_t* mode, int) { return _wfopen(path, mode); }

}  // extern "C"

// ---- CFile ------------------------------------------------------------------------

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

// The delegated constructor has finished by the time Open runs, so a throw from here still runs
// the destructor, which finds no handle. The heap exception is built from the fields of the local
// one.
CFile::CFile(LPCTSTR fileName, UINT openFlags) : CFile() {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

// Virtual calls in a destructor stay in this class, so this runs CFile::Abort. ~CStdioFile has by
// then cleared m_hFile or left m_bCloseOnDelete FALSE, which keeps a stream pointer from being
// closed as a descriptor.
CFile::~CFile() {
    if (m_hFile != hFileNull && m_bCloseOnDelete) Abort();
}

// The handle is the descriptor number itself widened to pointer size, not a pointer to anything.
int CFile::fd() const { return static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)); }

void CFile::throwErrno(int error) const { CFileException::ThrowErrno(error, m_strFileName); }

// A file still open is dropped through Abort, so an error while closing it goes unreported. The
// name is stored before the attempt and remains after a failure.
BOOL CFile::Open(LPCTSTR fileName, UINT flags, CFileException* error) {
    if (m_hFile != hFileNull) Abort();
    m_strFileName = fileName;
    // The low two bits select the access, with reading as the fallback. For example, modeCreate
    // with modeWrite ends up as O_WRONLY, O_CREAT, O_NOFOLLOW and O_TRUNC; adding modeNoTruncate
    // removes only O_TRUNC.
    int access = (flags & 3) == modeWrite ? O_WRONLY : (flags & 3) == modeReadWrite ? O_RDWR : O_RDONLY;
    // A created file never goes through a link planted under its name.
    if (flags & modeCreate) access |= O_CREAT | O_NOFOLLOW | ((flags & modeNoTruncate) ? 0 : O_TRUNC);
    access |= O_CLOEXEC;
    int f = ::open(utf8Path(fileName).c_str(), access, 0666);
    if (f < 0) {
        if (error) {
            // errno is read for both fields before the name is assigned, since that assignment may
            // change it.
            error->m_cause = CFileException::ErrnoToException(errno);
            error->m_lOsError = errno;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    m_hFile = reinterpret_cast<HANDLE>(static_cast<intptr_t>(f));
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

// Keeps reading until count is met, as one read may return less, for instance from a pipe. A
// shorter result therefore means the end: asking for 16 bytes of a 10-byte file reads 10, then 0,
// and returns 10.
UINT CFile::Read(void* buffer, UINT count) {
    if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::read(fd(), static_cast<char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<UINT>(n);
    }
    return done;
}

// Returns only when all bytes are written. If it throws, part of the data may already be in the
// file, and the exception does not say how much.
void CFile::Write(const void* buffer, UINT count) {
    if (m_hFile == hFileNull) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    UINT done = 0;
    while (done < count) {
        ssize_t n = ::write(fd(), static_cast<const char*>(buffer) + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno);
        }
        done += static_cast<UINT>(n);
    }
}

// An origin other than current or end counts as the beginning. The cause is set to badSeek
// directly instead of being derived from errno.
ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    off_t r = ::lseek(fd(), static_cast<off_t>(offset), whence);
    if (r < 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetPosition() const {
    off_t r = ::lseek(fd(), 0, SEEK_CUR);
    if (r < 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CFile::GetLength() const {
    struct stat st;
    if (::fstat(fd(), &st) != 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(st.st_size);
}

// Leaves the file position where it was. Growing the file fills the new range with zero bytes.
void CFile::SetLength(ULONGLONG length) {
    if (::ftruncate(fd(), static_cast<off_t>(length)) != 0) throwErrno(errno);
}

void CFile::Flush() {
    // fsync answers EINVAL for descriptors that cannot be synchronised, such as pipes, and that is
    // not treated as a failure.
    if (m_hFile != hFileNull && ::fsync(fd()) != 0 && errno != EINVAL) throwErrno(errno);
}

void CFile::Close() {
    if (m_hFile == hFileNull) return;
    int r = ::close(fd());
    // errno is saved and the object marked closed before the throw. Otherwise the destructor would
    // close the same number again, which by then could belong to another file.
    int e = errno;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (r != 0) throwErrno(e);
}

// Closes whatever m_bCloseOnDelete says, unlike the version in CStdioFile.
void CFile::Abort() {
    if (m_hFile != hFileNull) ::close(fd());
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const {
    // Either separator counts and the later one wins. ReverseFind gives -1 when there is none, so
    // Mid(0) then returns the whole name.
    int slash = std::max(m_strFileName.ReverseFind(L'/'), m_strFileName.ReverseFind(L'\\'));
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind(L'.');
    // Only the last extension goes, so "a.tar.gz" becomes "a.tar". A dot in first place is part of
    // the name, and ".profile" stays whole.
    return dot > 0 ? name.Left(dot) : name;
}

void CFile::Remove(LPCTSTR fileName) {
    if (::unlink(utf8Path(fileName).c_str()) != 0) CFileException::ThrowErrno(errno, fileName);
}

// An existing file called newName is replaced without an error. The exception carries oldName,
// whichever path caused the failure.
void CFile::Rename(LPCTSTR oldName, LPCTSTR newName) {
    if (::rename(utf8Path(oldName).c_str(), utf8Path(newName).c_str()) != 0) CFileException::ThrowErrno(errno, oldName);
}

// ---- CStdioFile ------------------------------------------------------------------------

CStdioFile::CStdioFile() : m_pStream(nullptr) {}

// The stream stays the caller's: the destructor and Abort leave it open. An explicit Close does
// close it.
CStdioFile::CStdioFile(FILE* openStream) : m_pStream(openStream) {
    if (m_pStream) m_hFile = reinterpret_cast<HANDLE>(m_pStream);
    m_bCloseOnDelete = FALSE;
}

CStdioFile::CStdioFile(LPCTSTR fileName, UINT openFlags) : CStdioFile() {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

// The stream must be released here, because ~CFile can no longer reach this class's Abort.
CStdioFile::~CStdioFile() {
    if (m_pStream && m_bCloseOnDelete) Abort();
}

BOOL CStdioFile::Open(LPCTSTR fileName, UINT flags, CFileException* error) {
    if (m_pStream) Abort();
    m_strFileName = fileName;
    // The stdio mode the framework derives from the flags.
    char mode[4] = {};
    bool readWrite = (flags & 3) == modeReadWrite;
    const bool createKeeping = (flags & modeCreate) && (flags & modeNoTruncate) && (flags & 3) != modeRead;
    if (createKeeping) {
        // Create when missing, keep the contents, write where the position is.
        mode[0] = 'r';
        mode[1] = '+';
    } else {
        // Creating gives 'w', plain writing gives 'a' and the rest gives 'r'. So modeWrite alone
        // appends, and creates a missing file, where CFile::Open would fail.
        mode[0] = (flags & modeCreate) ? 'w' : (flags & 3) == modeWrite ? 'a' : 'r';
        if (readWrite) mode[1] = '+';
    }
    // The array starts zeroed, so strlen finds the next free place. The longest result, "w+t",
    // still leaves the last element as terminator.
    mode[std::strlen(mode)] = (flags & typeBinary) ? 'b' : 't';
    m_pStream = openFileCreating(utf8Path(fileName).c_str(), mode, createKeeping);
    if (!m_pStream) {
        if (error) {
            error->m_cause = CFileException::ErrnoToException(errno);
            error->m_lOsError = errno;
            error->m_strFileName = fileName;
        }
        return FALSE;
    }
    m_hFile = reinterpret_cast<HANDLE>(m_pStream);
    m_bCloseOnDelete = TRUE;
    return TRUE;
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    size_t n = std::fread(buffer, 1, count, m_pStream);
    // A short count alone means the end of the file. The error flag is cleared before the throw so
    // that a later Read is not blamed for this failure.
    if (n < count && std::ferror(m_pStream)) {
        std::clearerr(m_pStream);
        throwErrno(errno);
    }
    return static_cast<UINT>(n);
}

void CStdioFile::Write(const void* buffer, UINT count) {
    if (!m_pStream) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    // Success means the stream accepted the bytes; a disk error may first show in Flush or Close.
    // EIO stands in for an errno of 0, which would map to the cause none.
    if (std::fwrite(buffer, 1, count, m_pStream) != count) throwErrno(errno ? errno : EIO);
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
    int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
    if (fseeko(m_pStream, static_cast<off_t>(offset), whence) != 0)
        AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
    off_t r = ftello(m_pStream);
    if (r < 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(r);
}

ULONGLONG CStdioFile::GetLength() const {
    // Output still in the buffer of a binary stream is not part of the size that fstat sees.
    std::fflush(m_pStream);
    struct stat st;
    int f = fileno(m_pStream);
    // A text-mode stream made by fopencookie has no descriptor and fileno returns -1, so its size
    // is looked up by name. It is the size on disk, with both bytes of each "\r\n" counted.
    int r = f >= 0 ? ::fstat(f, &st) : ::stat(utf8Path(m_strFileName).c_str(), &st);
    if (r != 0) CFileException::ThrowErrno(errno, m_strFileName);
    return static_cast<ULONGLONG>(st.st_size);
}

// Empties the stream's buffer but does not force the data to disk, as CFile::Flush does with
// fsync.
void CStdioFile::Flush() {
    if (m_pStream && std::fflush(m_pStream) != 0) throwErrno(errno);
}

void CStdioFile::Close() {
    if (!m_pStream) return;
    int r = std::fclose(m_pStream);
    int e = errno;
    // fclose ends the stream even when it fails, so the pointer is dropped before the throw and
    // cannot be closed twice.
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    if (r != 0) throwErrno(e);
}

// A stream that is not owned is only detached here, not closed.
void CStdioFile::Abort() {
    if (m_pStream && m_bCloseOnDelete) std::fclose(m_pStream);
    m_pStream = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
}

void CStdioFile::WriteString(LPCTSTR text) {
    if (!text) AfxThrowInvalidArgException();
    std::string bytes = kvo::win::toAnsi(text);
    Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

// Keeps the '\n' and counts the terminator in maxChars. With maxChars 4, "abcdef\n" arrives as
// "abc", "def" and "\n" in three calls. Null means the end was reached with nothing read, and also
// results from maxChars 1, which leaves no room.
LPTSTR CStdioFile::ReadString(LPTSTR buffer, UINT maxChars) {
    if (!buffer || maxChars == 0) AfxThrowInvalidArgException();
    std::string line;
    // Starts at 0 so that a loop that never runs is not mistaken for EOF below.
    int ch = 0;
    while (line.size() + 1 < maxChars && (ch = std::fgetc(m_pStream)) != EOF) {
        line += static_cast<char>(ch);
        if (ch == '\n') break;
    }
    if (ch == EOF && std::ferror(m_pStream)) throwErrno(errno);
    if (line.empty()) return nullptr;
    std::wstring w = kvo::win::fromAnsi(line);
    std::wmemcpy(buffer, w.data(), w.size());
    buffer[w.size()] = 0;
    return buffer;
}

// Drops the '\n' and has no length limit. An empty line returns TRUE with empty text: "a\n\nb"
// gives "a", "" and "b", then FALSE.
BOOL CStdioFile::ReadString(CString& out) {
    out.Empty();
    std::string line;
    int ch;
    bool any = false;
    while ((ch = std::fgetc(m_pStream)) != EOF) {
        any = true;
        if (ch == '\n') break;
        line += static_cast<char>(ch);
    }
    if (ch == EOF && std::ferror(m_pStream)) throwErrno(errno);
    // Converted once the line is complete, since a multibyte character split between two
    // conversions would be lost.
    out = kvo::win::fromAnsi(line).c_str();
    return any ? TRUE : FALSE;
}
