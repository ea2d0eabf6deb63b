// COM ports: a FileObject over a termios device or the host end of a
// SerialPair, the comm API on it, and the CreateFile opener for "COMn".
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <optional>

#include "kvo/serial/comm.h"
#include "kvo/serial/serial.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#include "pair_channel.h"

namespace kvo::serial {
namespace {

using Clock = std::chrono::steady_clock;

// Maps errno values from opening, reading and writing a device to Win32 codes. A missing node
// (ENOENT) becomes ERROR_FILE_NOT_FOUND and a forbidden one (EACCES) ERROR_ACCESS_DENIED; a value
// not listed falls through to ERROR_GEN_FAILURE.
DWORD errorFromErrno(int e) {
    switch (e) {
        case ENOENT:
        case ENODEV:
        case ENXIO: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK: return ERROR_ACCESS_DENIED;
        case EIO: return ERROR_DEVICE_NOT_CONNECTED;
        default: return ERROR_GEN_FAILURE;
    }
}

// One side of a port: the bytes and lines, without the Windows rules.
class Backend {
public:
    virtual ~Backend() = default;
    // Waits up to `timeoutMs` (negative: no limit) for at least one byte and
    // answers what is there, at most `size`; 0 on time-out. Errors answer
    // false with the Win32 code in `error`.
    virtual bool readSome(std::uint8_t* out, std::size_t size, int timeoutMs, std::size_t* got, DWORD* error) = 0;
    // Hands over the whole block or answers false with the code in `error`; there is no partial
    // count.
    virtual bool writeAll(const std::uint8_t* data, std::size_t size, DWORD* error) = 0;
    virtual std::size_t available() = 0;
    // False means the line cannot take these settings; SerialPort::setState then keeps its old
    // DCB.
    virtual bool applyLine(const LineSettings& line) = 0;
    virtual DWORD modemStatus() = 0;
    virtual void setOutput(DWORD function) = 0;  // SETDTR ... CLRBREAK
    virtual void purge(bool rx, bool tx) = 0;
    virtual void drain() {}
    // Wakes blocked reads for good (the last handle closed).
    virtual void shutdown() = 0;
};

// A terminal device on a non-blocking descriptor: reads and writes try first and poll only when
// there is no data or no room. It owns all three descriptors and closes them in the destructor,
// not in shutdown(), because a reader may still be polling them when the last handle closes.
class TermiosBackend final : public Backend {
public:
    TermiosBackend(int fd, int wakeRead, int wakeWrite) : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}
    ~TermiosBackend() override {
        ::close(fd_);
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }

    bool readSome(std::uint8_t* out, std::size_t size, int timeoutMs, std::size_t* got, DWORD* error) override {
        *got = 0;
        // Fixed once, so interrupted or empty rounds do not lengthen the wait. For a negative
        // time-out the value is not used.
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            // Data is tried before the clock and the wake pipe are looked at, so a time-out of 0
            // still collects bytes already there. With VMIN and VTIME at 0 a quiet line can return
            // 0, which here means no data yet, not end of file.
            const ssize_t n = ::read(fd_, out, size);
            if (n > 0) {
                *got = static_cast<std::size_t>(n);
                return true;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // A pseudo-terminal whose other side is not open reads EIO;
                // that is silence on a line, not a failure.
                if (errno != EIO || !isPty()) {
                    *error = errorFromErrno(errno);
                    return false;
                }
            }
            int wait = -1;
            if (timeoutMs >= 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                if (left <= 0) return true;
                wait = static_cast<int>(left);
            }
            pollfd p[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
            // A hung-up pty reports POLLHUP at once; re-check its data slowly.
            if (n < 0 && errno == EIO) wait = wait < 0 ? 20 : std::min(wait, 20);
            if (::poll(p, 2, wait) < 0 && errno != EINTR) {
                *error = ERROR_GEN_FAILURE;
                return false;
            }
            // Nobody reads the byte that shutdown() writes, so the pipe stays ready and later
            // waits end here too.
            if (p[1].revents) {
                *error = ERROR_OPERATION_ABORTED;
                return false;
            }
        }
    }

    bool writeAll(const std::uint8_t* data, std::size_t size, DWORD* error) override {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // A full output queue is given up to 100 ms to make room, then the write is tried
            // again. The poll result is not needed, since the next write shows whether there is
            // room.
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            *error = errorFromErrno(errno);
            return false;
        }
        return true;
    }

    std::size_t available() override {
        int n = 0;
        return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // Starts from the device's present attributes, makes them raw and rebuilds the framing from
    // `line`. A rate without a table entry returns before tcsetattr, so the device keeps its
    // former settings.
    bool applyLine(const LineSettings& line) override {
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return false;
        ::cfmakeraw(&t);
        // CLOCAL makes the driver ignore the carrier line, so a cable without DCD still works;
        // CREAD enables the receiver.
        t.c_cflag |= CLOCAL | CREAD;
        // The old framing bits must go first, because the cases below only add bits: a PARODD left
        // from before would turn even parity into odd.
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        switch (line.byteSize) {
            case 5: t.c_cflag |= CS5; break;
            case 6: t.c_cflag |= CS6; break;
            case 7: t.c_cflag |= CS7; break;
            default: t.c_cflag |= CS8; break;
        }
        switch (line.parity) {
            case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
            case EVENPARITY: t.c_cflag |= PARENB; break;
            // CMSPAR fixes the parity bit: at 1 together with PARODD (mark), at 0 without it
            // (space).
            case MARKPARITY: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
            case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
            default: break;
        }
        // ONE5STOPBITS and TWOSTOPBITS both select CSTOPB.
        if (line.stopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
        // VMIN and VTIME of 0 keep the driver from waiting by itself; readSome does its waiting in
        // poll().
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        const auto speed = speedOf(line.baudRate);
        if (!speed) return false;
        ::cfsetispeed(&t, *speed);
        ::cfsetospeed(&t, *speed);
        return ::tcsetattr(fd_, TCSANOW, &t) == 0;
    }

    DWORD modemStatus() override {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return 0;  // no modem lines (pseudo-terminal)
        return ((bits & TIOCM_CTS) ? MS_CTS_ON : 0) | ((bits & TIOCM_DSR) ? MS_DSR_ON : 0) |
               ((bits & TIOCM_RNG) ? MS_RING_ON : 0) | ((bits & TIOCM_CAR) ? MS_RLSD_ON : 0);
    }

    // TIOCMBIS and TIOCMBIC touch only the bit passed in, so changing DTR leaves RTS alone. The
    // ioctl results are dropped, which is why a device without modem lines accepts these calls.
    void setOutput(DWORD function) override {
        int bit = 0;
        switch (function) {
            case SETDTR:
            case CLRDTR: bit = TIOCM_DTR; break;
            case SETRTS:
            case CLRRTS: bit = TIOCM_RTS; break;
            case SETBREAK: ::ioctl(fd_, TIOCSBRK); return;
            case CLRBREAK: ::ioctl(fd_, TIOCCBRK); return;
            default: return;
        }
        ::ioctl(fd_, (function == SETDTR || function == SETRTS) ? TIOCMBIS : TIOCMBIC, &bit);
    }

    void purge(bool rx, bool tx) override {
        if (rx && tx) ::tcflush(fd_, TCIOFLUSH);
        else if (rx) ::tcflush(fd_, TCIFLUSH);
        else if (tx) ::tcflush(fd_, TCOFLUSH);
    }

    void drain() override { ::tcdrain(fd_); }

    // One byte is enough to make the wake pipe readable. The pipe is non-blocking, so closing a
    // port cannot hang here.
    void shutdown() override {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(wakeWrite_, &b, 1);
    }

private:
    // Tells a pseudo-terminal by its path, such as /dev/pts/3. readSome needs this because EIO is
    // harmless there but means a lost device on a real port.
    bool isPty() const {
        char name[64];
        return ::ttyname_r(fd_, name, sizeof name) == 0 && std::strncmp(name, "/dev/pts/", 9) == 0;
    }

    // Exact matches only: 9600 gives B9600, while 14400 has no entry, gives nullopt and so makes
    // SetCommState fail on a device.
    static std::optional<speed_t> speedOf(std::uint32_t baud) {
        static const std::pair<std::uint32_t, speed_t> table[] = {
            {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
            {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
            {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
        };
        for (const auto& [b, s] : table)
            if (b == baud) return s;
        return std::nullopt;
    }

    int fd_, wakeRead_, wakeWrite_;
};

// The host end of a SerialPair. The channel may serve one host port after another, whereas closed_
// belongs to this backend alone, so closing one port does not stop the reads of the next.
class PairBackend final : public Backend {
public:
    explicit PairBackend(std::shared_ptr<detail::PairChannel> c) : c_(std::move(c)) {}
    ~PairBackend() override { shutdown(); }

    bool readSome(std::uint8_t* out, std::size_t size, int timeoutMs, std::size_t* got, DWORD* error) override {
        std::unique_lock g(c_->lock);
        // Any of the three ends the wait. closed_ is tested before farGone below, so a closed port
        // reports an abort even if the far end has gone as well.
        auto ready = [&] { return !c_->toHost.empty() || c_->farGone || closed_; };
        if (timeoutMs < 0) c_->changed.wait(g, ready);
        else c_->changed.wait_for(g, std::chrono::milliseconds(timeoutMs), ready);
        if (closed_) {
            *error = ERROR_OPERATION_ABORTED;
            return false;
        }
        // This comes before the copy, so bytes still queued when the far end goes away are not
        // delivered.
        if (c_->farGone) {
            *error = ERROR_DEVICE_NOT_CONNECTED;
            return false;
        }
        const std::size_t n = std::min(size, c_->toHost.size());
        std::copy_n(c_->toHost.begin(), n, out);
        c_->toHost.erase(c_->toHost.begin(), c_->toHost.begin() + static_cast<long>(n));
        *got = n;
        return true;
    }

    bool writeAll(const std::uint8_t* data, std::size_t size, DWORD* error) override {
        std::lock_guard g(c_->lock);
        if (c_->farGone) {
            *error = ERROR_DEVICE_NOT_CONNECTED;
            return false;
        }
        // The queue has no size limit, so a write never waits for the far end to read.
        c_->toDevice.insert(c_->toDevice.end(), data, data + size);
        c_->changed.notify_all();
        return true;
    }

    std::size_t available() override {
        std::lock_guard g(c_->lock);
        return c_->toHost.size();
    }

    bool applyLine(const LineSettings& line) override {
        std::lock_guard g(c_->lock);
        c_->line = line;
        c_->changed.notify_all();
        return true;
    }

    DWORD modemStatus() override {
        std::lock_guard g(c_->lock);
        return (c_->cts ? MS_CTS_ON : 0) | (c_->dsr ? MS_DSR_ON : 0) | (c_->ring ? MS_RING_ON : 0) |
               (c_->dcd ? MS_RLSD_ON : 0);
    }

    void setOutput(DWORD function) override {
        std::lock_guard g(c_->lock);
        switch (function) {
            case SETDTR: c_->dtr = true; break;
            case CLRDTR: c_->dtr = false; break;
            case SETRTS: c_->rts = true; break;
            case CLRRTS: c_->rts = false; break;
            case SETBREAK: c_->brk = true; break;
            case CLRBREAK: c_->brk = false; break;
            default: return;
        }
        c_->changed.notify_all();
    }

    void purge(bool rx, bool) override {
        std::lock_guard g(c_->lock);
        if (rx) c_->toHost.clear();  // written bytes are delivered at once: nothing to drop
    }

    void shutdown() override {
        std::lock_guard g(c_->lock);
        // Runs when the last handle closes and again from the destructor. By the second call
        // another port may have opened the same channel; without this return its hostOpen flag and
        // output lines would be cleared.
        if (closed_) return;
        closed_ = true;
        c_->hostOpen = false;
        c_->dtr = c_->rts = c_->brk = false;  // the lines drop when the port closes
        c_->changed.notify_all();
    }

private:
    std::shared_ptr<detail::PairChannel> c_;
    bool closed_ = false;  // guarded by c_->lock
};

// Puts the Windows rules on top of a Backend: time-outs, DCB and event mask. lock_ guards those
// fields and is not held during backend calls, so a blocked read does not hold up SetCommTimeouts
// or SetCommMask.
class SerialPort final : public win::FileObject {
public:
    explicit SerialPort(std::unique_ptr<Backend> b) : backend_(std::move(b)) {
        // These values match the defaults of LineSettings, which is applied at the end. Keep the
        // two in step, or GetCommState would report settings the line does not have.
        dcb_.DCBlength = sizeof(DCB);
        dcb_.BaudRate = CBR_9600;
        dcb_.fBinary = 1;
        dcb_.ByteSize = 8;
        dcb_.Parity = NOPARITY;
        dcb_.StopBits = ONESTOPBIT;
        dcb_.XonChar = 0x11;
        dcb_.XoffChar = 0x13;
        backend_->applyLine(LineSettings{});
    }

    const char* kindName() const override { return "serial"; }
    // A read blocked in another thread can keep this object alive past the last handle, so the
    // backend is told to stop here and not only when it is destroyed.
    void onLastHandleClosed() override { backend_->shutdown(); }

    BOOL read(void* buffer, DWORD size, DWORD* done, OVERLAPPED*) override {
        // A copy taken once: time-outs changed while a read is running apply from the next read
        // on.
        const COMMTIMEOUTS t = timeouts();
        auto* out = static_cast<std::uint8_t*>(buffer);
        DWORD got = 0;
        DWORD error = 0;
        std::size_t n = 0;
        // The count is stored on failure too, so the caller learns how many bytes arrived before
        // the error.
        auto finish = [&](bool ok) -> BOOL {
            *done = got;
            if (!ok) SetLastError(error);
            return ok ? TRUE : FALSE;
        };
        // Must not reach the backend, which would wait for input although there is no room for it.
        if (size == 0) return finish(true);
        // Interval MAXDWORD with no totals: answer what is there now.
        if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
            const bool ok = backend_->readSome(out, size, 0, &n, &error);
            got = static_cast<DWORD>(n);
            return finish(ok);
        }
        // Interval and multiplier MAXDWORD: wait up to the constant for the
        // first byte, then answer what is there.
        if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
            t.ReadTotalTimeoutConstant != MAXDWORD) {
            const bool ok = backend_->readSome(out, size, static_cast<int>(t.ReadTotalTimeoutConstant), &n, &error);
            got = static_cast<DWORD>(n);
            return finish(ok);
        }
        // Empty means no total limit: with all time-outs at 0, a read of 10 bytes waits until all
        // 10 have come.
        std::optional<Clock::time_point> deadline;
        if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant) {
            // A multiplier of 2 and a constant of 50 give a 10-byte read 2 * 10 + 50 = 70 ms. The
            // sum is done in 64 bits because the product of two DWORDs can exceed 32.
            const std::uint64_t total = std::uint64_t(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
            deadline = Clock::now() + std::chrono::milliseconds(total);
        }
        const bool interval = t.ReadIntervalTimeout != 0 && t.ReadIntervalTimeout != MAXDWORD;
        while (got < size) {
            long long wait = -1;
            if (deadline) wait = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            *deadline - Clock::now())
                                                            .count());
            // The interval counts only after the first byte and starts afresh with each chunk.
            // With 40 ms of the total left and an interval of 20, the wait is 40 while nothing has
            // come and 20 afterwards. With no total, the first byte may take forever.
            if (interval && got > 0) wait = wait < 0 ? t.ReadIntervalTimeout : std::min<long long>(wait, t.ReadIntervalTimeout);
            if (wait == 0 && deadline) {
                // The total ran out; still take what is already there.
                if (!backend_->readSome(out + got, size - got, 0, &n, &error)) return finish(false);
                got += static_cast<DWORD>(n);
                break;
            }
            if (!backend_->readSome(out + got, size - got, static_cast<int>(std::min<long long>(wait, INT32_MAX)), &n,
                                    &error))
                return finish(false);
            // Running out of time is a success: the caller gets TRUE and the smaller count,
            // possibly 0.
            if (n == 0) break;  // a time-out: total or interval
            got += static_cast<DWORD>(n);
        }
        return finish(true);
    }

    BOOL write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED*) override {
        DWORD error = 0;
        if (!backend_->writeAll(static_cast<const std::uint8_t*>(buffer), size, &error)) {
            *done = 0;
            SetLastError(error);
            return FALSE;
        }
        *done = size;
        return TRUE;
    }

    BOOL flushBuffers() override {
        backend_->drain();
        return TRUE;
    }

    COMMTIMEOUTS timeouts() {
        std::lock_guard g(lock_);
        return timeouts_;
    }
    void setTimeouts(const COMMTIMEOUTS& t) {
        std::lock_guard g(lock_);
        timeouts_ = t;
    }
    DCB state() {
        std::lock_guard g(lock_);
        return dcb_;
    }
    // Only these four fields reach the line; the rest of the DCB is just kept for state() to hand
    // back. The line is changed first, so after a refusal dcb_ still holds the previous settings.
    bool setState(const DCB& d) {
        LineSettings line;
        line.baudRate = d.BaudRate;
        line.byteSize = d.ByteSize;
        line.parity = d.Parity;
        line.stopBits = d.StopBits;
        if (!backend_->applyLine(line)) return false;
        std::lock_guard g(lock_);
        dcb_ = d;
        dcb_.DCBlength = sizeof(DCB);
        return true;
    }
    void setMask(DWORD m) {
        std::lock_guard g(lock_);
        mask_ = m;
        // Counts calls, not values, so a waiting WaitCommEvent notices even a mask equal to the
        // old one.
        ++maskGeneration_;
    }
    DWORD mask() {
        std::lock_guard g(lock_);
        return mask_;
    }
    std::uint64_t maskGeneration() {
        std::lock_guard g(lock_);
        return maskGeneration_;
    }
    // Needs no lock, since backend_ is not replaced after construction. The reference is good only
    // while the caller holds the port.
    Backend& backend() { return *backend_; }

private:
    std::unique_ptr<Backend> backend_;
    std::mutex lock_;
    DCB dcb_{};
    // All zero until SetCommTimeouts is called, which makes reads wait without limit for a full
    // buffer.
    COMMTIMEOUTS timeouts_{};
    DWORD mask_ = 0;
    std::uint64_t maskGeneration_ = 0;
};

// Looks the handle up and sets ERROR_INVALID_HANDLE if it is not a serial port. The shared pointer
// keeps the port alive for the whole API call, even if another thread closes the handle meanwhile.
std::shared_ptr<SerialPort> port(HANDLE h) {
    auto p = win::lookupHandleAs<SerialPort>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// Answers nullptr when the path is not a port name, and INVALID_HANDLE_VALUE with the last error
// set when it is one that cannot be opened. For example, \\.\com12: loses its prefix, then its
// colon, and leads to the setting KVO_COM12.
HANDLE openPort(const std::wstring& path, DWORD, DWORD, DWORD) {
    std::wstring rest = path;
    for (const wchar_t* prefix : {L"\\\\.\\", L""}) {
        const std::size_t len = std::wcslen(prefix);
        // Asking for more than len + 3 characters ensures that something follows "COM" and keeps
        // the three index reads in range.
        if (rest.compare(0, len, prefix) == 0 && rest.size() > len + 3 && std::towupper(rest[len]) == L'C' &&
            std::towupper(rest[len + 1]) == L'O' && std::towupper(rest[len + 2]) == L'M') {
            rest = rest.substr(len + 3);
            break;
        }
    }
    if (!rest.empty() && rest.back() == L':') rest.pop_back();
    // Three digits at most also keeps std::stoi within range. COM0 and COM256 pass this test but
    // are turned away by the range check below.
    if (rest.empty() || rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return nullptr;  // not a port name ("COMMANDS.TXT")
    const int number = std::stoi(rest);
    if (number < 1 || number > 255) return nullptr;

    const auto target = win::setting("KVO_COM" + std::to_string(number));
    if (!target || target->empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::unique_ptr<Backend> backend;
    if (target->rfind("pair:", 0) == 0) {
        auto channel = SerialPair::find(target->substr(5));
        if (!channel) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        {
            // Testing and setting hostOpen under one lock lets only one of two simultaneous opens
            // win. The block must end before the SerialPort is built, because its constructor
            // calls applyLine, which takes this same lock.
            std::lock_guard g(channel->lock);
            if (channel->hostOpen) {
                SetLastError(ERROR_ACCESS_DENIED);  // ports are exclusive
                return INVALID_HANDLE_VALUE;
            }
            channel->hostOpen = true;
            // Bytes sent while no host was listening are dropped. toDevice is left alone, so the
            // far end can still read what an earlier host wrote.
            channel->toHost.clear();
        }
        backend = std::make_unique<PairBackend>(std::move(channel));
    } else {
        // O_NONBLOCK keeps the open from waiting for a carrier and leaves the timing of reads to
        // poll(); O_NOCTTY keeps the device from becoming the controlling terminal.
        const int fd = ::open(target->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            SetLastError(errorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        // flock belongs to the open file description, so a second open is refused within this
        // process as well as from another one that also uses flock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !::isatty(fd)) {
            // Asks again which test failed, while fd is still open: a terminal locked elsewhere is
            // access denied, a path that is no terminal is not found.
            const DWORD err = ::isatty(fd) ? DWORD(ERROR_ACCESS_DENIED) : DWORD(ERROR_FILE_NOT_FOUND);
            ::close(fd);
            SetLastError(err);
            return INVALID_HANDLE_VALUE;
        }
        int wake[2];
        // The backend does not exist yet, so a failure up to here has to close fd by hand; from
        // its construction on it owns fd and both pipe ends.
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(fd);
            SetLastError(ERROR_GEN_FAILURE);
            return INVALID_HANDLE_VALUE;
        }
        backend = std::make_unique<TermiosBackend>(fd, wake[0], wake[1]);
    }
    return win::insertHandle(std::make_shared<SerialPort>(std::move(backend)));
}

// Registers openPort for both spellings of a port name during static initialisation, and replaces
// both entries with empty ones at exit.
struct OpenerRegistration {
    OpenerRegistration() {
        win::registerDeviceOpener(L"COM", openPort);
        win::registerDeviceOpener(L"\\\\.\\COM", openPort);
    }
    ~OpenerRegistration() {
        win::registerDeviceOpener(L"COM", {});
        win::registerDeviceOpener(L"\\\\.\\COM", {});
    }
} g_openers;

}  // namespace
}  // namespace kvo::serial

using kvo::serial::port;

extern "C" {

BOOL GetCommState(HANDLE h, LPDCB dcb) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!dcb) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *dcb = p->state();
    return TRUE;
}

BOOL SetCommState(HANDLE h, LPDCB dcb) {
    auto p = port(h);
    if (!p) return FALSE;
    // Checked here because a SerialPair would store whatever it is given. Valid are 5 to 8 data
    // bits, parity 0 to 4, stop bits 0 to 2 and a rate other than 0.
    if (!dcb || dcb->ByteSize < 5 || dcb->ByteSize > 8 || dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS ||
        dcb->BaudRate == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!p->setState(*dcb)) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a rate the line cannot run
        return FALSE;
    }
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *timeouts = p->timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE h, LPCOMMTIMEOUTS timeouts) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!timeouts) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    p->setTimeouts(*timeouts);
    return TRUE;
}

// The queue sizes are ignored; the call succeeds for a valid port handle.
BOOL SetupComm(HANDLE h, DWORD, DWORD) { return port(h) ? TRUE : FALSE; }

BOOL PurgeComm(HANDLE h, DWORD flags) {
    auto p = port(h);
    if (!p) return FALSE;
    // Abort and clear flags count the same for each direction: PURGE_RXABORT | PURGE_RXCLEAR,
    // 0x000A, purges input only.
    p->backend().purge(flags & (PURGE_RXCLEAR | PURGE_RXABORT), flags & (PURGE_TXCLEAR | PURGE_TXABORT));
    return TRUE;
}

BOOL ClearCommError(HANDLE h, LPDWORD errors, LPCOMSTAT stat) {
    auto p = port(h);
    if (!p) return FALSE;
    if (errors) *errors = 0;
    if (stat) {
        // Everything but cbInQue is reported as 0, including the hold flags and cbOutQue.
        std::memset(stat, 0, sizeof *stat);
        stat->cbInQue = static_cast<DWORD>(p->backend().available());
    }
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE h, DWORD function) {
    auto p = port(h);
    if (!p) return FALSE;
    // The functions are listed one by one, so an unknown code is refused here and does not reach
    // setOutput, which would ignore it silently.
    switch (function) {
        case SETDTR:
        case CLRDTR:
        case SETRTS:
        case CLRRTS:
        case SETBREAK:
        case CLRBREAK:
            p->backend().setOutput(function);
            return TRUE;
        case SETXON:
        case SETXOFF:
        case RESETDEV:
            return TRUE;  // no software flow control; nothing to reset
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

BOOL SetCommBreak(HANDLE h) { return EscapeCommFunction(h, SETBREAK); }
BOOL ClearCommBreak(HANDLE h) { return EscapeCommFunction(h, CLRBREAK); }

BOOL GetCommModemStatus(HANDLE h, LPDWORD status) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *status = p->backend().modemStatus();
    return TRUE;
}

BOOL SetCommMask(HANDLE h, DWORD mask) {
    auto p = port(h);
    if (!p) return FALSE;
    // This also ends a WaitCommEvent in progress, at its next look about 10 ms later.
    p->setMask(mask);
    return TRUE;
}

BOOL GetCommMask(HANDLE h, LPDWORD mask) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!mask) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *mask = p->mask();
    return TRUE;
}

// Samples the port until a masked event shows up or SetCommMask is called. A mask of 0 skips the
// loop and answers TRUE with no events at once.
BOOL WaitCommEvent(HANDLE h, LPDWORD events, LPOVERLAPPED ov) {
    auto p = port(h);
    if (!p) return FALSE;
    if (!events) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD mask = p->mask();
    const auto generation = p->maskGeneration();
    if (ov) kvo::win::beginOverlapped(ov);
    // The starting point for comparison: a line that is already on is not an event, only a change
    // from here on is. If CTS then rises, now ^ last is 0x0010 and EV_CTS, 0x0008, is reported.
    DWORD last = p->backend().modemStatus();
    DWORD found = 0;
    // Lines are read on demand, so changes are found by looking often.
    while (mask != 0) {
        const DWORD now = p->backend().modemStatus();
        const DWORD changed = now ^ last;
        last = now;
        if (changed & MS_CTS_ON) found |= EV_CTS;
        if (changed & MS_DSR_ON) found |= EV_DSR;
        if (changed & MS_RLSD_ON) found |= EV_RLSD;
        if ((changed & MS_RING_ON) && !(now & MS_RING_ON)) found |= EV_RING;  // trailing edge
        // This tests a level, not a change: bytes already queued at the call end the wait on the
        // first pass.
        if (p->backend().available() > 0) found |= EV_RXCHAR;
        // Dropping unmasked events before the test keeps them from ending the wait or reaching the
        // caller.
        found &= mask;
        if (found || p->maskGeneration() != generation) break;
        ::usleep(10000);
    }
    *events = found;
    // Completion follows the store to *events, so whoever sees the request as complete finds the
    // result in place.
    if (ov) kvo::win::completeOverlapped(ov, 0, 0);
    return TRUE;
}

}  // extern "C"
