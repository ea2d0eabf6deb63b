// A host for the ASCII-line instrument models in tests: the model runs behind
// a pseudo-terminal (PtyLineHost) or the in-process serial pair on COM7
// (ComPairTest), the host writes request lines and reads whole lines back;
// the settings and report items those tests read.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kvo/serial/comm.h"
#include "kvo/sim/endpoint.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#include "sim_test_util.h"

namespace kvo::sim::testing {

using LineSettings = std::vector<std::pair<std::string, std::string>>;

// "KEY=VALUE" as one setting; nothing for an empty text.
inline LineSettings settingFrom(const std::string& keyValue) {
  if (keyValue.empty()) return {};
  const std::size_t eq = keyValue.find('=');
  return {{keyValue.substr(0, eq), eq == std::string::npos ? std::string() : keyValue.substr(eq + 1)}};
}

// The items of a report reply ("CRr" and "key:value" items joined by ";"), by key.
inline std::map<std::string, std::string> reportItems(const std::string& reply) {
  std::map<std::string, std::string> out;
  EXPECT_EQ(reply.substr(0, 3), "CRr");
  std::size_t at = 3;
  while (at < reply.size()) {
    const std::size_t end = std::min(reply.find(';', at), reply.size());
    const std::string item = reply.substr(at, end - at);
    const std::size_t colon = item.find(':');
    EXPECT_NE(colon, std::string::npos) << item;
    out[item.substr(0, colon)] = item.substr(colon + 1);
    at = end + 1;
  }
  return out;
}

// The answer of `replyBytes` bytes to one request line on the pseudo-terminal at `path` (the path an
// endpoint's "pty ..." line names); empty when the terminal does not open or stays silent.
inline std::string askOnTerminal(const std::string& path, const std::string& request, std::size_t replyBytes) {
  const int fd = openRawTerminal(path);
  if (fd < 0) return {};
  const std::string line = request + "\n";
  std::string reply;
  if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()))
    reply = readExactlyFd(fd, replyBytes).value_or("");
  ::close(fd);
  return reply;
}

// The model M with `settings` behind a pseudo-terminal, the host on its raw slave side.
template <class M>
struct PtyLineHost {
  explicit PtyLineHost(const LineSettings& settings = {}) {
    auto model = std::make_unique<M>();
    for (const auto& [k, v] : settings) model->setOption(k, v);
    endpoint = std::make_unique<PtyEndpoint>(std::move(model));
    fd = openRawTerminal(endpoint->slavePath());
    EXPECT_GE(fd, 0);
  }
  ~PtyLineHost() {
    endpoint->stop();
    if (fd >= 0) ::close(fd);
  }
  void send(const std::string& text) {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Whatever arrives within `timeout`, appended to the buffer.
  void fill(std::chrono::milliseconds timeout) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
  }
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (const auto lf = buffer.find('\n'); lf != std::string::npos) {
        std::string line = buffer.substr(0, lf + 1);
        buffer.erase(0, lf + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds(0)) return std::nullopt;
      fill(left);
    }
  }
  std::string readFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
      fill(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    return std::exchange(buffer, std::string());
  }
  // The next line that begins with `prefix`; others are skipped.
  std::string next(const std::string& prefix) {
    for (int i = 0; i < 50; ++i) {
      const auto line = readLine();
      if (!line) return "<none>";
      if (line->rfind(prefix, 0) == 0) return *line;
    }
    return "<none>";
  }
  std::string ask(const std::string& request) {
    send(request + "\n");
    return next(request.substr(1, 3));
  }
  template <class T>
  T with(const std::function<T(M&)>& fn) {
    T result{};
    endpoint->withModel([&](Model& m, Session&) { result = fn(static_cast<M&>(m)); });
    return result;
  }

  std::unique_ptr<PtyEndpoint> endpoint;
  int fd = -1;
  std::string buffer;
};

// COM7 mapped to a serial pair named after the test; the host's side opened as a comm port.
class ComPairTest : public ::testing::Test {
 protected:
  void SetUp() override { kvo::win::setSetting("KVO_COM7", "pair:" + pairName()); }
  void TearDown() override { kvo::win::setSetting("KVO_COM7", std::nullopt); }
  static std::string pairName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "-" + info->name();
  }
  static HANDLE openPort() {
    HANDLE h = CreateFileW(L"COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    COMMTIMEOUTS t{0, 0, 1000, 0, 0};
    SetCommTimeouts(h, &t);
    return h;
  }
  // The answer to `request`: one line, read byte by byte.
  static std::string ask(HANDLE h, const std::string& request) {
    DWORD done = 0;
    const std::string line = request + "\n";
    EXPECT_TRUE(WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &done, nullptr));
    std::string out;
    char c = 0;
    while (out.empty() || out.back() != '\n') {
      if (!ReadFile(h, &c, 1, &done, nullptr) || done == 0) break;
      out += c;
    }
    return out;
  }
  static DWORD modemStatus(HANDLE h) {
    DWORD status = 0;
    EXPECT_TRUE(GetCommModemStatus(h, &status));
    return status & (MS_CTS_ON | MS_DSR_ON);
  }
  // Steps the inputs of the model M behind `endpoint` and checks the port sees each on CTS and DSR (an input
  // is on while its line is inactive); then sets the lines as the host's pipe does (RTS low, DTR high) and
  // checks the model saw them.
  template <class M>
  static void checkModemLines(Endpoint& endpoint, HANDLE port) {
    struct Step {
      bool input1, input2;
      DWORD lines;
    } steps[] = {{true, true, 0}, {false, false, MS_CTS_ON | MS_DSR_ON}, {true, false, MS_DSR_ON},
                 {false, true, MS_CTS_ON}};
    for (const auto& s : steps) {
      endpoint.withModel([&](Model& m, Session&) { static_cast<M&>(m).setInputs(s.input1, s.input2); });
      EXPECT_TRUE(waitFor([&] { return modemStatus(port) == s.lines; })) << "inputs " << s.input1 << s.input2;
    }
    ASSERT_TRUE(EscapeCommFunction(port, CLRRTS));
    ASSERT_TRUE(EscapeCommFunction(port, SETDTR));
    EXPECT_TRUE(waitFor([&] {
      HostLines lines;
      endpoint.withModel([&](Model& m, Session&) { lines = static_cast<M&>(m).hostLines(); });
      return lines.dtr && !lines.rts;
    }));
  }
};

}  // namespace kvo::sim::testing
