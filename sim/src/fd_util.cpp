/*
 * Helpers around Linux descriptors for a poll loop: ownership, a wake-up event, deadlines and
 * bounded output.
 */
#include "kvo/sim/detail/fd_util.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kvo::sim::detail {

void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

WakeFd::WakeFd() {
  fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd_ < 0) throwErrno("eventfd");
}

WakeFd::~WakeFd() { close(); }

// Wakes before a drain() merge in the eventfd counter. The lock keeps a write from reaching a
// descriptor that close() has just given up.
void WakeFd::wake() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
}

void WakeFd::drain() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  std::uint64_t value = 0;
  [[maybe_unused]] const auto n = ::read(fd_, &value, sizeof value);
}

void WakeFd::close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int pollTimeout(std::optional<Clock::time_point> when) {
  if (!when) return -1;
  // Rounded up: 0.4 ms left gives 1, since 0 would make the caller spin until the deadline. Waits
  // are cut at one minute, so callers must recompute after waking.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*when - Clock::now()).count();
  if (left <= 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

// A chunk goes in whole or not at all, and a later, smaller one may still fit. Returns the bytes
// left out.
std::size_t appendBounded(Bytes& buffer, const std::vector<Bytes>& chunks) {
  std::size_t lost = 0;
  for (const auto& chunk : chunks) {
    if (buffer.size() + chunk.size() > kMaxPendingOutput) {
      lost += chunk.size();
      continue;
    }
    buffer.insert(buffer.end(), chunk.begin(), chunk.end());
  }
  return lost;
}

// True also when the descriptor would block; the unsent rest then stays in the buffer. False means
// a failed write.
bool flushTo(int fd, Bytes& buffer, bool socket) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = socket ? ::send(fd, buffer.data() + done, buffer.size() - done, MSG_NOSIGNAL)
                             : ::write(fd, buffer.data() + done, buffer.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(done));
    return false;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

}  // namespace kvo::sim::detail
