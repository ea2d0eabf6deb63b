/*
 * Runs an echo model behind a pseudo-terminal and talks to it as a host would: open the slave
 * path, write a line, compare the exact bytes that come back. Fault plans go in through faults()
 * while the host descriptor stays open, so one session can show the line before, during and after
 * a fault. The COM port test takes the same path through Win32 serial calls and is built only
 * where the serial pair is available.
 */
#include "kvo/sim/pty_endpoint.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "kvo/sim/echo_model.h"
#include "sim_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/serial/comm.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#endif

namespace kvo::sim {
namespace {

using namespace kvo::sim::testing;

// A short write fails here as well as an error. The assertion leaves just this helper, so the
// calling test carries on to its next read.
void writeAll(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(PtyEndpoint, EchoesThroughTheSlavePathAcrossHostReopens) {
  const int fdsBefore = openFdCount();
  {
    PtyEndpoint endpoint(std::make_unique<EchoModel>());
    ASSERT_EQ(endpoint.slavePath().rfind("/dev/pts/", 0), 0u) << endpoint.slavePath();
    EXPECT_EQ(endpoint.describe(), "pty " + endpoint.slavePath());
    // The second pass proves that closing the slave does not end the endpoint: a new host finds it
    // working, and both opens count as one session.
    for (int open = 0; open < 2; ++open) {
      const int host = openRawTerminal(endpoint.slavePath());
      ASSERT_GE(host, 0);
      writeAll(host, "ping\n");
      EXPECT_EQ(readExactlyFd(host, 6), "ping\r\n");
      // Bytes that would be line-edited on a cooked terminal pass unchanged.
      writeAll(host, std::string("\x7f\x03\x04x\r", 5));
      EXPECT_EQ(readExactlyFd(host, 6), std::string("\x7f\x03\x04x\r\n", 6));
      ::close(host);
    }
    EXPECT_EQ(endpoint.faults().counters().sessions, 1u);
  }
  // The inner scope has destroyed the endpoint by now, so a descriptor it failed to close would
  // show as a higher count.
  EXPECT_EQ(openFdCount(), fdsBefore);
}

TEST(PtyEndpoint, DropSilencesTheLineUntilThePlanChanges) {
  PtyEndpoint endpoint(std::make_unique<EchoModel>());
  const int host = openRawTerminal(endpoint.slavePath());
  ASSERT_GE(host, 0);
  endpoint.faults().set(parseFaultPlan("drop-after=1"));
  writeAll(host, "a\nb\n");
  EXPECT_EQ(readExactlyFd(host, 3), "a\r\n");
  EXPECT_EQ(readForFd(host, std::chrono::milliseconds(200)), "");
  EXPECT_TRUE(endpoint.silenced());
  writeAll(host, "ignored\n");
  EXPECT_EQ(readForFd(host, std::chrono::milliseconds(100)), "");

  endpoint.faults().clear();
  // The cleared plan need not take effect at once; writing before silenced() turns false could
  // lose "back" as "ignored" was lost.
  ASSERT_TRUE(waitFor([&] { return !endpoint.silenced(); }));
  writeAll(host, "back\n");
  EXPECT_EQ(readExactlyFd(host, 6), "back\r\n");
  EXPECT_EQ(endpoint.faults().counters().drops, 1u);
  ::close(host);
}

TEST(PtyEndpoint, FrameFaultsApplyOnSerialLinesToo) {
  PtyEndpoint endpoint(std::make_unique<EchoModel>());
  const int host = openRawTerminal(endpoint.slavePath());
  ASSERT_GE(host, 0);
  endpoint.faults().set(parseFaultPlan("garbage=3,bad-crc,times=1"));
  writeAll(host, "V*10\nV*10\n");
  // Three garbage bytes, the damaged first reply and the intact second one: times=1 spends both
  // faults on the first reply, which turns V*10 into V*20.
  const auto got = readExactlyFd(host, 3 + 6 + 6);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->substr(3), "V*20\r\nV*10\r\n");
  ::close(host);
}

#if KVO_SIM_HAVE_SERIAL_PAIR
// The way a module reaches it: COM n mapped to the slave path.
TEST(PtyEndpoint, ServesAComPortMappedToTheSlave) {
  PtyEndpoint endpoint(std::make_unique<EchoModel>());
  kvo::win::setSetting("KVO_COM6", endpoint.slavePath());
  HANDLE port = CreateFileW(L"COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // Only the total read time-out is set, to 2000 ms, so a missing reply ends the loop below
  // instead of hanging the test.
  COMMTIMEOUTS t{0, 0, 2000, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(port, &t));
  const std::string request = "ID?\r";
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &done, nullptr));
  std::string reply;
  while (reply.size() < 5) {
    char buf[16];
    DWORD got = 0;
    if (!ReadFile(port, buf, static_cast<DWORD>(5 - reply.size()), &got, nullptr) || got == 0) break;
    reply.append(buf, got);
  }
  EXPECT_EQ(reply, "ID?\r\n");
  CloseHandle(port);
  kvo::win::setSetting("KVO_COM6", std::nullopt);
}
#endif

}  // namespace
}  // namespace kvo::sim
