#include "kvo/win/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kvo::win {

namespace {

constexpr std::string_view kTempMarker = ".tmp-";
constexpr std::size_t kSuffixLength = 12;

std::string randomSuffix() {
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned char raw[kSuffixLength];
    std::size_t got = 0;
    while (got < sizeof raw) {
        ssize_t n = ::getrandom(raw + got, sizeof raw - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // getrandom fails only on kernels older than ours; exclusive creation
    // still keeps the name safe, the retries keep it free.
    std::string s;
    for (std::size_t i = 0; i < sizeof raw; ++i)
        s += digits[(i < got ? raw[i] : static_cast<unsigned char>(::getpid() + i * 131)) % 36];
    return s;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string replaceFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." + name +
                         std::string(kTempMarker);
    std::string temp;
    int fd = -1;
    // O_EXCL with O_NOFOLLOW: a link or file planted under the name fails
    // the open instead of receiving the bytes; a fresh random name is tried.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = prefix + randomSuffix();
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
    // On disk before the rename, so that a crash leaves the old or the new
    // file, never an empty one.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return "cannot write " + temp + ": " + std::strerror(error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temp.c_str());
        return "cannot replace " + path + ": " + std::strerror(error);
    }
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

bool isAtomicTemporaryName(std::string_view fileName) {
    auto pos = fileName.rfind(kTempMarker);
    return !fileName.empty() && fileName.front() == '.' && pos != std::string_view::npos &&
           fileName.size() - pos - kTempMarker.size() == kSuffixLength;
}

}  // namespace kvo::win
