// ReadFile / WriteFile and friends over FileObject, overlapped-request
// bookkeeping, plain files over POSIX descriptors, and device openers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <map>
#include <vector>

#include "kernel_internal.h"

using namespace kvo::win;
using namespace kvo::win::detail;

namespace {

// ---- plain files --------------------------------------------------------

class PosixFile : public FileObject {
public:
    // Takes ownership of fd. CreateFileW must not close it once this object exists.
    PosixFile(int fd, bool canRead, bool canWrite, std::string path, bool deleteOnClose)
        : fd_(fd), canRead_(canRead), canWrite_(canWrite), path_(std::move(path)), deleteOnClose_(deleteOnClose) {}
    // Runs when the last shared_ptr goes, which can be later than CloseHandle if another thread is
    // still inside a call on this file. Delete-on-close therefore takes effect here, by path, and
    // not at the moment the handle is closed.
    ~PosixFile() override {
        ::close(fd_);
        if (deleteOnClose_) ::unlink(path_.c_str());
    }
    const char* kindName() const override { return "file"; }
    int fd() const { return fd_; }
    bool canWrite() const { return canWrite_; }

    // With an OVERLAPPED the position comes from its offset fields and pread leaves the
    // descriptor's own position alone; without one, the read starts at that position and advances
    // it. Each exit with an OVERLAPPED completes it before returning, so a plain file never
    // answers ERROR_IO_PENDING.
    BOOL read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) override {
        if (!canRead_) return fail(ERROR_ACCESS_DENIED, ov);
        auto* p = static_cast<char*>(buffer);
        DWORD total = 0;
        off_t offset = ov ? offsetOf(ov) : 0;
        while (total < size) {
            // A call may return fewer bytes than asked, so the loop goes on from where it stopped:
            // for size 10, a first result of 6 leads to a request for 4 bytes at offset + 6.
            ssize_t n = ov ? ::pread(fd_, p + total, size - total, offset + total)
                           : ::read(fd_, p + total, size - total);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(win32ErrorFromErrno(errno), ov);
            if (n == 0) break;  // end of file
            total += DWORD(n);
        }
        *done = total;
        if (ov) {
            // An overlapped read at the end of the file fails; a plain one
            // succeeds with nothing read.
            if (total == 0 && size > 0) return fail(ERROR_HANDLE_EOF, ov);
            completeOverlapped(ov, ERROR_SUCCESS, total);
        }
        return TRUE;
    }

    BOOL write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) override {
        if (!canWrite_) return fail(ERROR_ACCESS_DENIED, ov);
        auto* p = static_cast<const char*>(buffer);
        DWORD total = 0;
        off_t offset = ov ? offsetOf(ov) : 0;
        while (total < size) {
            ssize_t n = ov ? ::pwrite(fd_, p + total, size - total, offset + total)
                           : ::write(fd_, p + total, size - total);
            // A signal that arrives before anything was transferred is no error; the same piece is
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(win32ErrorFromErrno(errno), ov);
            total += DWORD(n);
        }
        *done = total;
        if (ov) completeOverlapped(ov, ERROR_SUCCESS, total);
        return TRUE;
    }

    BOOL flushBuffers() override {
        // fsync answers EINVAL for descriptors that have nothing to synchronise, such as some
        // special files, and that counts as success.
        if (::fsync(fd_) != 0 && errno != EINVAL) {
            SetLastError(win32ErrorFromErrno(errno));
            return FALSE;
        }
        return TRUE;
    }

private:
    static off_t offsetOf(const OVERLAPPED* ov) {
        // OffsetHigh is widened before the shift, as shifting a 32-bit value by 32 is undefined.
        // OffsetHigh 1 with Offset 0x10 gives 0x100000010.
        return static_cast<off_t>((std::uint64_t(ov->OffsetHigh) << 32) | ov->Offset);
    }
    // The last error is set after the completion, so that nothing done there can replace the code
    // the caller reads.
    static BOOL fail(DWORD error, OVERLAPPED* ov) {
        if (ov) completeOverlapped(ov, error, 0);
        SetLastError(error);
        return FALSE;
    }

    int fd_;
    // What the caller asked for, not what the descriptor allows: a file opened with neither read
    // nor write access still has an O_RDONLY descriptor, and read() must refuse it.
    bool canRead_;
    bool canWrite_;
    std::string path_;
    bool deleteOnClose_;
};

// Module code builds paths with backslashes; the file system wants slashes.
std::string hostPath(LPCWSTR name) {
    std::string path = toUtf8(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Lets callers tell a missing file from a missing directory, since POSIX reports ENOENT for both.
// "a/b.txt" checks "a", "/x" checks "/", and a bare name lies in the current directory, which is
// taken to exist.
bool parentExists(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st{};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::shared_ptr<PosixFile> posixFileOf(HANDLE h) {
    auto file = lookupHandleAs<PosixFile>(h);
    // A live handle to another kind of object is a wrong operation, not a bad handle, so the two
    // cases get different codes. The second lookup happens only on failure.
    if (!file) SetLastError(lookupHandle(h) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    return file;
}

// Accepts whatever derives from FileObject, so devices and plain files share the calls that go
// through its virtual methods. The returned pointer keeps the object alive for the whole call even
// if another thread closes the handle.
std::shared_ptr<FileObject> fileObjectOf(HANDLE h) {
    auto file = lookupHandleAs<FileObject>(h);
    if (!file) SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

// ---- device openers -----------------------------------------------------

std::wstring upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return s;
}

// Registry of device openers. The lock guards byPrefix, and keys are stored in upper case so that
// matching ignores case.
struct DeviceOpeners {
    std::mutex lock;
    std::map<std::wstring, DeviceOpener> byPrefix;  // upper-case prefix
};
DeviceOpeners& openers() {
    // Allocated once and not freed, so it stays usable while static objects are being destroyed.
    static auto* o = new DeviceOpeners;
    return *o;
}

// Openers whose prefix matches, longest prefix first.
std::vector<DeviceOpener> openersFor(const std::wstring& path) {
    std::wstring key = upper(path);
    // Matches are copied out under the lock and called by CreateFileW after it is released, so an
    // opener may itself register openers or open files without deadlocking here.
    std::vector<std::pair<std::size_t, DeviceOpener>> found;
    {
        auto& o = openers();
        std::lock_guard g(o.lock);
        for (auto& [prefix, fn] : o.byPrefix)
            if (key.compare(0, prefix.size(), prefix) == 0) found.emplace_back(prefix.size(), fn);
    }
    // With matching prefixes of 4 and 9 characters, the 9-character one comes first. Two different
    // prefixes of equal length cannot both match one path, so there are no ties.
    std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
    std::vector<DeviceOpener> result;
    for (auto& f : found) result.push_back(std::move(f.second));
    return result;
}

}  // namespace

namespace kvo::win {

// Registering a prefix again, in whatever case, replaces its opener; an empty opener removes the
// entry.
void registerDeviceOpener(const std::wstring& prefix, DeviceOpener opener) {
    auto& o = openers();
    std::lock_guard g(o.lock);
    if (opener)
        o.byPrefix[upper(prefix)] = std::move(opener);
    else
        o.byPrefix.erase(upper(prefix));
}

// Must run before another thread can see the request. Run later, it could overwrite a finished
// result with STATUS_PENDING and reset an event that was already set, leaving the caller waiting.
void beginOverlapped(OVERLAPPED* ov) {
    std::lock_guard g(waitMutex());
    ov->Internal = STATUS_PENDING;
    ov->InternalHigh = 0;
    // The low bit of hEvent is a flag on Windows, not part of the handle.
    if (ov->hEvent) resetEventLocked((HANDLE)((ULONG_PTR)ov->hEvent & ~ULONG_PTR(1)));
}

// The caller holds the wait lock. Internal receives a Win32 error code, which
// GetOverlappedResultEx hands to SetLastError unchanged.
void completeOverlappedLocked(OVERLAPPED* ov, DWORD error, DWORD transferred) {
    ov->InternalHigh = transferred;
    ov->Internal = error;
    if (ov->hEvent) setEventLocked((HANDLE)((ULONG_PTR)ov->hEvent & ~ULONG_PTR(1)));
    // Needed even without an event: GetOverlappedResultEx sleeps on this condition and watches
    // Internal, not hEvent.
    waitCondition().notify_all();
}

// For callers that do not hold the wait lock. The mutex is not recursive, so a thread that already
// holds it must call completeOverlappedLocked.
void completeOverlapped(OVERLAPPED* ov, DWORD error, DWORD transferred) {
    std::lock_guard g(waitMutex());
    completeOverlappedLocked(ov, error, transferred);
}

// ---- PendingReads ---------------------------------------------------------

struct PendingReads::Impl {
    // One waiting read. buffer and ov belong to the caller and must stay valid until the request
    // is completed or cancelled; threadId records who issued it, for cancelThread.
    struct Request {
        void* buffer;
        DWORD size;
        OVERLAPPED* ov;
        DWORD threadId;
    };
    // Held while a request's buffer is written, so a cancel that takes it
    // knows no copy is under way.
    mutable std::mutex lock;
    std::deque<Request> queue;

    template <class Match>
    std::size_t cancelMatching(Match match, DWORD error) {
        // completeOverlapped takes the wait lock while this one is held, so the order is queue
        // lock first, wait lock second. Calling into PendingReads with the wait lock held could
        // deadlock.
        std::lock_guard g(lock);
        std::size_t n = 0;
        for (auto it = queue.begin(); it != queue.end();) {
            if (match(*it)) {
                completeOverlapped(it->ov, error, 0);
                it = queue.erase(it);
                ++n;
            } else {
                ++it;
            }
        }
        return n;
    }
};

PendingReads::PendingReads() : impl_(new Impl) {}

// Requests still queued are completed as aborted, so that threads waiting on them wake up instead
// of waiting for a result that can no longer come.
PendingReads::~PendingReads() {
    failAll(ERROR_OPERATION_ABORTED);
    delete impl_;
}

// FALSE with ERROR_IO_PENDING is the normal outcome and means the request was queued. The
// OVERLAPPED is marked pending before it enters the queue, because completeNext may finish it on
// another thread as soon as the lock is released.
BOOL PendingReads::add(void* buffer, DWORD size, OVERLAPPED* ov) {
    if (!ov) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    beginOverlapped(ov);
    {
        std::lock_guard g(impl_->lock);
        impl_->queue.push_back({buffer, size, ov, GetCurrentThreadId()});
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

bool PendingReads::empty() const {
    std::lock_guard g(impl_->lock);
    return impl_->queue.empty();
}

// Serves the oldest request and answers false if none waits, in which case the data has gone
// nowhere. Each call uses up one request: 10 bytes offered to a 4-byte read copy 4 and complete
// with ERROR_MORE_DATA, and the other 6 are not kept here.
bool PendingReads::completeNext(const void* data, DWORD size) {
    std::lock_guard g(impl_->lock);
    if (impl_->queue.empty()) return false;
    Impl::Request r = impl_->queue.front();
    impl_->queue.pop_front();
    DWORD copied = std::min(size, r.size);
    // With nothing to copy, data or the buffer may be null, which memcpy does not allow.
    if (copied) std::memcpy(r.buffer, data, copied);
    completeOverlapped(r.ov, size > r.size ? DWORD(ERROR_MORE_DATA) : DWORD(ERROR_SUCCESS), copied);
    return true;
}

std::size_t PendingReads::failAll(DWORD error) {
    return impl_->cancelMatching([](auto&) { return true; }, error);
}

std::size_t PendingReads::cancelThread(DWORD threadId) {
    return impl_->cancelMatching([&](auto& r) { return r.threadId == threadId; }, ERROR_OPERATION_ABORTED);
}

// A null ov matches nothing, because add refuses requests without one.
std::size_t PendingReads::cancelRequest(OVERLAPPED* ov) {
    return impl_->cancelMatching([&](auto& r) { return r.ov == ov; }, ERROR_OPERATION_ABORTED);
}

}  // namespace kvo::win

namespace {

// Finishes a request that the object answered at once without completing
// it itself, so GetOverlappedResult never waits for nothing.
void settleImmediate(OVERLAPPED* ov, BOOL ok, DWORD transferred) {
    DWORD error = ok ? DWORD(ERROR_SUCCESS) : GetLastError();
    // The request now belongs to whoever completes it, perhaps already on another thread, so ov is
    // left alone.
    if (!ok && error == ERROR_IO_PENDING) return;
    std::lock_guard g(waitMutex());
    // An object that completed the request itself, as PosixFile does, has already changed
    // Internal, and its result is kept.
    if (ov->Internal == STATUS_PENDING) completeOverlappedLocked(ov, error, ok ? transferred : 0);
}

}  // namespace

extern "C" {

BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov) {
    auto file = fileObjectOf(h);
    if (!file) return FALSE;
    // A null buffer is accepted only for a zero-length read, and the byte count may be left out
    // only when an OVERLAPPED can carry it.
    if ((!buffer && toRead) || (!read && !ov)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD local = 0;
    DWORD* done = read ? read : &local;
    *done = 0;
    // Comes before the object sees the request, since the object may complete it before read()
    // even returns.
    if (ov) beginOverlapped(ov);
    BOOL ok = file->read(buffer, toRead, done, ov);
    if (ov) settleImmediate(ov, ok, *done);
    return ok;
}

BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov) {
    auto file = fileObjectOf(h);
    if (!file) return FALSE;
    if ((!buffer && toWrite) || (!written && !ov)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD local = 0;
    DWORD* done = written ? written : &local;
    *done = 0;
    if (ov) beginOverlapped(ov);
    BOOL ok = file->write(buffer, toWrite, done, ov);
    if (ov) settleImmediate(ov, ok, *done);
    return ok;
}

BOOL CancelIo(HANDLE h) {
    auto file = fileObjectOf(h);
    return file ? file->cancelIo() : FALSE;
}

BOOL CancelIoEx(HANDLE h, LPOVERLAPPED ov) {
    auto file = fileObjectOf(h);
    return file ? file->cancelIoEx(ov) : FALSE;
}

// The handle is only checked for validity; the wait itself watches ov->Internal under the wait
// lock. The final argument has no effect.
BOOL GetOverlappedResultEx(HANDLE h, LPOVERLAPPED ov, LPDWORD transferred, DWORD milliseconds, BOOL) {
    if (!lookupHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!ov) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock lock(waitMutex());
    auto done = [&] { return ov->Internal != STATUS_PENDING; };
    if (milliseconds == INFINITE) {
        waitCondition().wait(lock, done);
    } else if (!waitCondition().wait_until(
                   lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds), done)) {
        SetLastError(milliseconds == 0 ? DWORD(ERROR_IO_INCOMPLETE) : DWORD(WAIT_TIMEOUT));
        return FALSE;
    }
    // Stored before the error check, because a failed request can still have moved data:
    // ERROR_MORE_DATA comes with the number of bytes that did fit.
    if (transferred) *transferred = static_cast<DWORD>(ov->InternalHigh);
    if (ov->Internal != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(ov->Internal));
        return FALSE;
    }
    return TRUE;
}

BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD transferred, BOOL wait) {
    return GetOverlappedResultEx(h, ov, transferred, wait ? INFINITE : 0, FALSE);
}

BOOL FlushFileBuffers(HANDLE h) {
    auto file = fileObjectOf(h);
    return file ? file->flushBuffers() : FALSE;
}

// Registered openers are asked first, then the host file system. shareMode reaches the openers
// only; plain files do not use it.
HANDLE CreateFileW(LPCWSTR name, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    for (auto& opener : openersFor(name)) {
        HANDLE h = opener(name, desiredAccess, shareMode, flagsAndAttributes);
        // Null means the opener declines and the next shorter prefix is tried. Other values end
        // the search, INVALID_HANDLE_VALUE included, so an opener can claim a name and still fail
        // it.
        if (h) return h;
    }
    // The device namespace is not the file system: an unclaimed device
    // name does not exist.
    if (std::wcsncmp(name, L"\\\\.\\", 4) == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    const bool wantRead = desiredAccess & (GENERIC_READ | GENERIC_ALL);
    const bool wantWrite = desiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    int flags = O_CLOEXEC | (wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING:
            if (!wantWrite) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    std::string path = hostPath(name);
    struct stat before{};
    // Has to be asked before open, which may create the file; afterwards the path exists either
    // way.
    const bool existed = ::stat(path.c_str(), &before) == 0;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once, because the stat in parentExists can change errno.
        int e = errno;
        DWORD error = win32ErrorFromErrno(e);
        if (e == ENOENT && !parentExists(path)) error = ERROR_PATH_NOT_FOUND;
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st{};
    // POSIX lets a directory be opened read-only, so open alone does not rule one out.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        // Directories need backup semantics on Windows, which nothing here uses.
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // From here the PosixFile owns fd and closes it.
    HANDLE h = insertHandle(std::make_shared<PosixFile>(fd, wantRead, wantWrite, path,
                                                        (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0));
    // CREATE_ALWAYS and OPEN_ALWAYS tell the caller the file was there.
    const bool reportsExisting = disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Returns the low 32 bits and stores the rest: a size of 0x100000005 returns 5 with *sizeHigh set
// to 1.
DWORD GetFileSize(HANDLE h, LPDWORD sizeHigh) {
    auto file = posixFileOf(h);
    struct stat st{};
    if (!file) return INVALID_FILE_SIZE;
    if (::fstat(file->fd(), &st) != 0) {
        SetLastError(win32ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);  // INVALID_FILE_SIZE can be a real low part
    return static_cast<DWORD>(size);
}

BOOL GetFileSizeEx(HANDLE h, PLARGE_INTEGER size) {
    auto file = posixFileOf(h);
    struct stat st{};
    if (!file) return FALSE;
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::fstat(file->fd(), &st) != 0) {
        SetLastError(win32ErrorFromErrno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

BOOL SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
    auto file = posixFileOf(h);
    if (!file) return FALSE;
    int whence;
    switch (moveMethod) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    off_t position = ::lseek(file->fd(), static_cast<off_t>(distance.QuadPart), whence);
    if (position < 0) {
        // whence is known to be valid here, so EINVAL is taken to mean a position before the start
        // of the file.
        SetLastError(errno == EINVAL ? DWORD(ERROR_NEGATIVE_SEEK) : win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (newPosition) newPosition->QuadPart = position;
    return TRUE;
}

DWORD SetFilePointer(HANDLE h, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    // Both halves go through uint32_t so that a negative low part does not spread its sign into
    // the high part. A distance of -1 moves back one byte when distanceHigh is null, but moves
    // forward 4294967295 bytes when *distanceHigh is 0.
    LARGE_INTEGER move;
    // Without the high part the distance is a signed 32-bit value.
    move.QuadPart = distanceHigh ? LONGLONG((std::uint64_t(std::uint32_t(*distanceHigh)) << 32) | std::uint32_t(distance))
                                 : LONGLONG(distance);
    LARGE_INTEGER position;
    if (!SetFilePointerEx(h, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
    if (distanceHigh) {
        *distanceHigh = position.u.HighPart;
    } else if (position.QuadPart > 0xFFFFFFFE) {
        SetLastError(ERROR_INVALID_PARAMETER);  // not representable without the high part
        return INVALID_SET_FILE_POINTER;
    }
    // With a high part, a valid low part can equal INVALID_SET_FILE_POINTER; the cleared error is
    // how the caller tells it from a failure.
    SetLastError(ERROR_SUCCESS);
    return position.u.LowPart;
}

// Cuts or extends the file to the descriptor's current position, which SetFilePointer and plain
// reads and writes move but overlapped ones do not.
BOOL SetEndOfFile(HANDLE h) {
    auto file = posixFileOf(h);
    if (!file) return FALSE;
    off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(file->fd(), position) != 0) {
        SetLastError(win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

// unlink removes the name at once; handles already open on the file keep working on its data until
// they are closed.
BOOL DeleteFileW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = hostPath(name);
    if (::unlink(path.c_str()) != 0) {
        int e = errno;
        DWORD error = win32ErrorFromErrno(e);
        if (e == ENOENT && !parentExists(path)) error = ERROR_PATH_NOT_FOUND;
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
