/*
 * Gives the simulator tests the host's end of a connection: a loopback TCP client, a UDP socket,
 * and timed reads on a bare descriptor such as a terminal. The TCP reads fix a deadline and call
 * fill(), which waits for the time left and appends to buffer_; the callers then cut their result
 * from its front, so surplus bytes serve the next read. A read that times out returns nullopt or
 * the bytes so far, while a socket that can't be set up throws.
 */
#include "sim_test_util.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "wait_for.h"

namespace kvo::sim::testing {

// Counts the names under /proc/self/fd, so it needs Linux. Reading the directory opens a
// descriptor that is listed too: with 0, 1 and 2 open there are four names and the result is 3.
int openFdCount() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) throw std::system_error(errno, std::generic_category(), "opendir /proc/self/fd");
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the directory's own descriptor
}

// Raw mode keeps the terminal from echoing input or translating CR and LF, which would alter the
// bytes under test. O_NOCTTY keeps it from becoming the controlling terminal. The caller owns the
// descriptor; a negative result means the open failed.
int openRawTerminal(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fd;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  return fd;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return kvo::test::waitFor(done, limit);
}

TcpClient::TcpClient(const std::string& host, std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1 || (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
    ::close(fd_);
    throw std::invalid_argument("test clients connect to 127.0.0.0/8 only");
  }
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    // Saved first, as close() may overwrite errno.
    const int e = errno;
    ::close(fd_);
    throw std::system_error(e, std::generic_category(), "connect");
  }
}

TcpClient::~TcpClient() { close(); }

void TcpClient::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second call harmless, including the one from the destructor. Bytes already in buffer_
  // can still be read.
  fd_ = -1;
}

void TcpClient::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // peer into an error that throws here, where SIGPIPE would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "send");
    done += static_cast<std::size_t>(n);
  }
}

// Waits for more bytes until the deadline; false on time-out or close.
bool TcpClient::fill(std::chrono::steady_clock::time_point deadline) {
  if (closed_ || fd_ < 0) return false;
  // Worked out anew on each call, so repeated calls share one time limit. Less than a whole
  // millisecond counts as none.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
  if (rc <= 0) return false;
  char buf[4096];
  const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) {
    // An orderly close (0) and an error are treated alike. The flag stays set, so later calls fail
    // at once, but buffered bytes remain available.
    closed_ = true;
    return false;
  }
  buffer_.append(buf, static_cast<std::size_t>(n));
  return true;
}

// On a time-out the bytes received so far stay in buffer_ for the next read. Asking for 4 with 6
// buffered returns at once and leaves 2.
std::optional<std::string> TcpClient::readExactly(std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (buffer_.size() < n) {
    if (!fill(deadline)) return std::nullopt;
  }
  std::string out = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return out;
}

// The result includes the newline. If two lines arrive together, the second waits in buffer_ and
// the next call returns it without touching the socket.
std::optional<std::string> TcpClient::readLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      std::string out = buffer_.substr(0, nl + 1);
      buffer_.erase(0, nl + 1);
      return out;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

// Takes the full time-out unless the peer closes, since there is no count or line end to stop at.
// Bytes left by earlier reads come first.
std::string TcpClient::readFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (fill(deadline)) {
  }
  std::string out = std::move(buffer_);
  // A moved-from string has unspecified content, so it is emptied explicitly.
  buffer_.clear();
  return out;
}

// The close becomes visible only after pending data is read, so this keeps reading; that data
// stays in buffer_.
bool TcpClient::waitClosed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!closed_ && std::chrono::steady_clock::now() < deadline) fill(deadline);
  return closed_;
}

std::optional<std::string> readExactlyFd(int fd, std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string out;
  while (out.size() < n) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[256];
    // There is no buffer between calls here, so it never reads past n and later bytes stay in the
    // descriptor. For n = 300 it asks for 256 first, then for no more than what is missing.
    const ssize_t got = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (got <= 0) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

std::string readForFd(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string out;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
    char buf[256];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) return out;
    out.append(buf, static_cast<std::size_t>(got));
  }
}

UdpHost::UdpHost() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  // The port stays 0, so the system picks a free one at bind.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const int error = errno;
    ::close(fd_);
    throw std::system_error(error, std::generic_category(), "bind 127.0.0.1");
  }
}

UdpHost::~UdpHost() { ::close(fd_); }

void UdpHost::sendTo(const std::string& address, std::uint16_t port, const Bytes& bytes) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

// The socket isn't connected and hears any sender, so `from` can report the address, without the
// port. A datagram longer than capacity is cut and its rest is lost.
std::optional<Bytes> UdpHost::receive(std::chrono::milliseconds timeout, std::string* from, std::size_t capacity) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
  Bytes buf(capacity);
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  const ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  // Only a negative count is a failure: an empty datagram is valid and gives empty Bytes.
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  if (from) {
    char text[INET_ADDRSTRLEN];
    *from = ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
  }
  return buf;
}

// Spaces are skipped between pairs and aren't required: "00 03FF" gives 00, 03 and FF.
Bytes hexBytes(const std::string& text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Reads a fixed-width field up to its first NUL: AB followed by six NULs in a width of 8 gives
// "AB". Without a NUL the whole width is returned. The caller must make sure that at + width lies
// within the payload.
std::string fieldText(ByteView payload, std::size_t at, std::size_t width) {
  std::string s(payload.begin() + static_cast<std::ptrdiff_t>(at),
                payload.begin() + static_cast<std::ptrdiff_t>(at + width));
  return s.substr(0, s.find('\0'));
}

}  // namespace kvo::sim::testing
