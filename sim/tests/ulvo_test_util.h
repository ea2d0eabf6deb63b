// Helpers for the tests of the sync-word simulators (Ulvo, Pemra, Gantu):
// text fields, joined byte runs, a host that numbers its requests and reads
// whole replies from a loopback TCP client, and a host of a model through
// the fault engine without a wire.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "kvo/sim/engine.h"
#include "kvo/sim/ulvo_frame.h"
#include "sim_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/serial/comm.h"
#include "kvo/win/kernel.h"
#endif

namespace kvo::sim::testing {


// A text in a zero-filled field of `width` bytes.
inline Bytes ulvoField(const std::string& text, std::size_t width) {
  Bytes out(width, 0);
  std::copy_n(text.begin(), std::min(width, text.size()), out.begin());
  return out;
}

inline Bytes ulvoJoin(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class UlvoHost {
 public:
  UlvoHost(const std::string& host, std::uint16_t port) : client_(host, port) {}

  // Sends a request numbered with the next sequence number; returns the number.
  std::uint16_t send(std::uint16_t code, ByteView payload = {}) {
    const Bytes frame = codec_.build(ulvo::kHostSync, seq_, code, payload);
    client_.send(std::string(frame.begin(), frame.end()));
    return seq_++;
  }
  // The next whole frame from the instrument (its CRC unchecked), or nullopt on time-out.
  std::optional<Bytes> readFrame(std::chrono::milliseconds timeout = 3000ms) {
    auto header = client_.readExactly(ulvo::kHeaderSize, timeout);
    if (!header) return std::nullopt;
    Bytes frame(header->begin(), header->end());
    if (ulvo::get16(frame, 0) != ulvo::kDeviceSync) throw std::runtime_error("frame without the reply sync word");
    auto rest = client_.readExactly(ulvo::get16(frame, 2) + ulvo::kCrcSize, timeout);
    if (!rest) return std::nullopt;
    frame.insert(frame.end(), rest->begin(), rest->end());
    return frame;
  }
  ulvo::FrameCodec& codec() { return codec_; }
  TcpClient& client() { return client_; }

 private:
  TcpClient client_;
  ulvo::FrameCodec codec_;
  std::uint16_t seq_ = 0x0100;
};

#if KVO_SIM_HAVE_SERIAL_PAIR
// One request on a COM port (a serial pair's host end) and the reply's first
// `want` bytes, fewer when the port goes quiet for a second; empty when the port does not open.
inline Bytes exchangeOnComPort(const wchar_t* name, const Bytes& request, std::size_t want) {
  HANDLE port = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) return {};
  COMMTIMEOUTS t{0, 0, 1000, 0, 0};
  SetCommTimeouts(port, &t);
  DWORD done = 0;
  Bytes reply;
  if (WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &done, nullptr)) {
    while (reply.size() < want) {
      Bytes buf(want - reply.size());
      DWORD got = 0;
      if (!ReadFile(port, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) || got == 0) break;
      reply.insert(reply.end(), buf.begin(), buf.begin() + got);
    }
  }
  CloseHandle(port);
  return reply;
}
#endif

// An empty file of the test's own under /tmp (an action log to be written),
// removed with the object.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& prefix) : path_("/tmp/" + prefix + "_XXXXXX") {
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("no scratch file " + path_);
    ::close(fd);
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
};

// A host of a sync-word instrument on a clock that only moves when the test
// moves it: each request numbered, each reply checked for its CRC and number.
template <class Instrument>
struct SyncWordBench {
  template <class Options>
  explicit SyncWordBench(Options options) : model(std::move(options), t0), now(t0) {}

  // The reply's command code (an error code for a refusal) and payload.
  std::pair<std::uint16_t, Bytes> call(std::uint16_t code, const Bytes& payload = {}) {
    const Bytes request = codec.build(ulvo::kHostSync, ++seq, code, payload);
    auto reply = model.answer(request, now);
    if (!reply) throw std::runtime_error("no reply");
    EXPECT_TRUE(codec.intact(*reply));
    EXPECT_EQ(ulvo::frameSequence(*reply), seq);
    const ByteView p = ulvo::framePayload(*reply);
    return {ulvo::frameCode(*reply), Bytes(p.begin(), p.end())};
  }
  std::uint16_t send(std::uint16_t code, const Bytes& payload = {}) { return call(code, payload).first; }
  double seconds() const { return std::chrono::duration<double>(now - t0).count(); }

  Clock::time_point t0 = Clock::now();
  Instrument model;
  Clock::time_point now;
  ulvo::FrameCodec codec;
  std::uint16_t seq = 0x0200;
};

// Writes `request` to a pseudo-terminal in raw mode in two pieces (the
// first `split` bytes, then the rest) and reads `want` bytes of reply;
// nullopt when the terminal does not open or the reply falls short.
inline std::optional<std::string> ptyExchangeInPieces(const std::string& path, const Bytes& request,
                                                      std::size_t split, std::size_t want) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  ::tcsetattr(fd, TCSANOW, &tio);
  std::optional<std::string> reply;
  if (::write(fd, request.data(), split) == static_cast<ssize_t>(split) &&
      ::write(fd, request.data() + split, request.size() - split) == static_cast<ssize_t>(request.size() - split))
    reply = readExactlyFd(fd, want);
  ::close(fd);
  return reply;
}

// A model's replies frame by frame through the engine under a fault plan:
// exactly what the host would receive.
template <class SyncWordInstrument>
struct SyncWordEngine {
  explicit SyncWordEngine(const char* plan) {
    engine.faults().set(parseFaultPlan(plan));
    engine.beginSession();
  }
  // Sends one request and returns what is ready for the wire `ahead` from now.
  Engine::Ready exchange(std::uint16_t code, ByteView payload = {}, Clock::duration ahead = 0ms) {
    engine.input(codec.build(ulvo::kHostSync, ++seq, code, payload));
    return engine.takeReady(Clock::now() + ahead);
  }
  // The reply the instrument means, built apart from the engine.
  Bytes clean(std::uint16_t code, ByteView payload) { return codec.build(ulvo::kDeviceSync, seq, code, payload); }

  Engine engine{std::make_unique<SyncWordInstrument>(), LinkKind::Tcp};
  ulvo::FrameCodec codec;
  std::uint16_t seq = 0x2000;
};

}  // namespace kvo::sim::testing
