// Descriptor helpers shared by the descriptor-based endpoints.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "kvo/sim/model.h"

namespace kvo::sim::detail {

[[noreturn]] void throwErrno(const std::string& what);

// Owns one descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// An eventfd that wakes an endpoint's poll loop. wake() is safe from any
// thread, also after close().
class WakeFd {
 public:
  WakeFd();
  ~WakeFd();
  int fd() const { return fd_; }
  void wake();
  void drain();
  void close();

 private:
  std::mutex mutex_;
  int fd_ = -1;
};

// Milliseconds until `when` for poll(), -1 for no deadline.
int pollTimeout(std::optional<Clock::time_point> when);

// Output a host does not read piles up to this much; beyond it the
// endpoint drops new output (and logs it) as an instrument's full buffer would.
inline constexpr std::size_t kMaxPendingOutput = 8u << 20;

// Appends chunks to `buffer` within kMaxPendingOutput; answers the bytes
// that did not fit.
std::size_t appendBounded(Bytes& buffer, const std::vector<Bytes>& chunks);

// Writes as much of `buffer` as a non-blocking descriptor takes and erases
// what went out. Returns false on a broken link.
bool flushTo(int fd, Bytes& buffer, bool socket);

}  // namespace kvo::sim::detail
