#include "kvo/sim/pty_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvo::sim {

using detail::throwErrno;

PtyEndpoint::PtyEndpoint(std::unique_ptr<Model> model) : Endpoint(std::move(model), LinkKind::Pty) {
  master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_) throwErrno("posix_openpt");
  if (::grantpt(master_.get()) != 0) throwErrno("grantpt");
  if (::unlockpt(master_.get()) != 0) throwErrno("unlockpt");
  char name[128];
  if (::ptsname_r(master_.get(), name, sizeof name) != 0) throwErrno("ptsname_r");
  slavePath_ = name;
  // Raw until the host sets its own line settings: no echo, no line editing,
  // no CR/LF translation of the instrument's bytes.
  termios tio{};
  if (::tcgetattr(master_.get(), &tio) != 0) throwErrno("tcgetattr");
  ::cfmakeraw(&tio);
  if (::tcsetattr(master_.get(), TCSANOW, &tio) != 0) throwErrno("tcsetattr");
  slave_.reset(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_) throwErrno("open " + slavePath_);
  const int flags = ::fcntl(master_.get(), F_GETFL);
  ::fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK);
  faults().setChangeHook([this] { wake_.wake(); });
  engine_.beginSession();
  thread_ = std::thread([this] { run(); });
}

PtyEndpoint::~PtyEndpoint() { stop(); }

std::string PtyEndpoint::describe() const { return "pty " + slavePath_; }

void PtyEndpoint::wake() { wake_.wake(); }

void PtyEndpoint::stop() {
  if (!stopping_.exchange(true)) faults().setChangeHook(nullptr);
  wake_.wake();
  if (thread_.joinable()) thread_.join();
  engine_.endSession();
  slave_.reset();
  master_.reset();
  wake_.close();
}

void PtyEndpoint::run() {
  std::uint8_t buf[4096];
  while (!stopping_.load()) {
    if (silenced_ && faults().generation() != silencedGeneration_) {
      silenced_ = false;
      faults().record(FaultKind::Note, "line restored");
      engine_.beginSession();
    }
    const auto now = Clock::now();
    engine_.tick(now);
    auto ready = engine_.takeReady(now);
    if (const auto lost = detail::appendBounded(outBuf_, ready.chunks))
      faults().record(FaultKind::Note, std::to_string(lost) + " output bytes dropped: host not reading");
    // EAGAIN (buffer full while the host does not read) keeps bytes for later;
    // an error means the terminal is unusable, and what cannot go out is lost.
    if (!outBuf_.empty() && !detail::flushTo(master_.get(), outBuf_, false)) {
      faults().record(FaultKind::Note, std::string("pty write failed: ") + std::strerror(errno));
      outBuf_.clear();
    }
    if (ready.drop) {
      // A serial line cannot be closed under the host; the instrument goes
      // silent instead, as with a pulled cable, until the plan changes. The
      // session ends with it, so the model starts afresh when the line is back.
      silenced_ = true;
      silencedGeneration_ = faults().generation();
      outBuf_.clear();
      engine_.endSession();
    }

    pollfd fds[2] = {{wake_.fd(), POLLIN, 0},
                     {master_.get(), static_cast<short>(POLLIN | (outBuf_.empty() ? 0 : POLLOUT)), 0}};
    const int rc = ::poll(fds, 2, detail::pollTimeout(engine_.nextWake()));
    if (rc < 0) {
      if (errno == EINTR) continue;
      faults().record(FaultKind::Note, std::string("poll failed: ") + std::strerror(errno));
      break;
    }
    if (fds[0].revents & POLLIN) wake_.drain();
    if (fds[1].revents & POLLIN) {
      for (int pass = 0; pass < 16; ++pass) {
        const ssize_t n = ::read(master_.get(), buf, sizeof buf);
        if (n <= 0) break;
        if (!silenced_) engine_.input(ByteView(buf, static_cast<std::size_t>(n)));
      }
    }
  }
}

}  // namespace kvo::sim
