// The Ubra simulator on its serial links, each run by the endpoint's own
// thread: a pseudo-terminal taking requests in pieces and back to back, and
// the command line serving the in-process serial pair and a pseudo-terminal
// with its settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "kvo/sim/cli.h"
#include "kvo/sim/pty_endpoint.h"
#include "kvo/sim/ubra_model.h"
#include "sim_test_util.h"

#if KVO_SIM_HAVE_SERIAL_PAIR
#include "kvo/serial/comm.h"
#include "kvo/win/kernel.h"
#include "kvo/win/settings.h"
#endif

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

// Makes a single write and does not retry: a short write counts as failure, and so does an error,
// since -1 never equals the size.
bool writeAll(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

TEST(UbraLink, PtyAnswersRequestsInPiecesAndBackToBack) {
  PtyEndpoint endpoint(std::make_unique<UbraModel>());
  const int fd = testing::openRawTerminal(endpoint.slavePath());
  ASSERT_GE(fd, 0) << endpoint.slavePath();
  // Without its line end the request must stay unanswered; the "r\n" sent later completes it to
  // "#IDr".
  ASSERT_TRUE(writeAll(fd, "#ID"));
  EXPECT_EQ(testing::readForFd(fd, 100ms), "") << "no answer before the line ends";
  ASSERT_TRUE(writeAll(fd, "r\n"));
  const std::string id = "IDrUBRAS050-FW1.20-SNUB000001\n";
  EXPECT_EQ(testing::readExactlyFd(fd, id.size()), id);
  // A host that queues a flow, a run and a status read gets the three answers in order.
  const std::string answers = "FSw\nSTw\nSCr2000\n";
  // All three requests go out in one write. The status can read 2000, running, only if the run
  // command before it has already been carried out.
  ASSERT_TRUE(writeAll(fd, "#FSw012\n#STw2\n#SCr\n"));
  EXPECT_EQ(testing::readExactlyFd(fd, answers.size()), answers);
  ::close(fd);
  // The model outlives the closed terminal, so its flow can still be read: "#FSw012" is 12 ml/min
  // in the whole units of this pump.
  endpoint.withModel([](Model& m, Session&) { EXPECT_DOUBLE_EQ(static_cast<UbraModel&>(m).flow(), 12.0); });
}

TEST(UbraLink, CommandLineServesAPtyWithItsSettings) {
  std::ostringstream out, err;
  // The callback runs while the endpoint is up, and the return code comes after it. An ASSERT that
  // fails inside leaves only the lambda, so the check of rc still runs.
  const int rc = runCommandLine(
      {"run", "ubra", "--pty", "--set", "model=UBRA400", "--set", "serial=77"}, out, err,
      [&](const RunOptions&, Endpoint& endpoint) {
        EXPECT_EQ(out.str(), endpoint.describe() + "\n");
        // Cuts four leading characters and the newline at the end, which leaves the path of the
        // terminal: from 15 characters in all, substr(4, 10) keeps the 10 in the middle.
        const int fd = testing::openRawTerminal(out.str().substr(4, out.str().size() - 5));
        ASSERT_GE(fd, 0) << out.str();
        ASSERT_TRUE(writeAll(fd, "#IDr\n#PSr\n"));
        // Both settings show in the answers: the model and serial number in the identification,
        // and the limit of 500 that belongs to UBRA400.
        const std::string expected = "IDrUBRA400-FW1.20-SN77\nPSr500\n";
        EXPECT_EQ(testing::readExactlyFd(fd, expected.size()), expected);
        ::close(fd);
      });
  EXPECT_EQ(rc, 0) << err.str();

  // Settings the command line must turn down with exit code 2, where a good run gives 0.
  for (const char* bad : {"model=UBRA-400", "fine-flow=2", "column=x", "speed=3"}) {
    std::ostringstream badOut, badErr;
    EXPECT_EQ(runCommandLine({"run", "ubra", "--pty", "--set", bad}, badOut, badErr,
                             [](const RunOptions&, Endpoint&) {}),
              2)
        << bad;
  }
}

#if KVO_SIM_HAVE_SERIAL_PAIR
TEST(UbraLink, SerialPairCarriesThePumpsLines) {
  const std::string pair = "sim-ubra-link";
  // Ties COM7 to the pair by the same name that --serial-pair gets below. It has to be in place
  // before CreateFileW opens the port.
  kvo::win::setSetting("KVO_COM7", "pair:" + pair);
  std::ostringstream out, err;
  const int rc = runCommandLine(
      {"run", "ubra", "--serial-pair", pair, "--set", "model=UBRAS010", "--set", "fine-flow=0"}, out, err,
      [&](const RunOptions&, Endpoint&) {
        HANDLE port = CreateFileW(L"COM7", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
        // The third value is the total read time-out: a ReadFile waits at most 1000 ms, so a
        // missing answer fails the test instead of hanging it.
        COMMTIMEOUTS t{0, 0, 1000, 0, 0};
        SetCommTimeouts(port, &t);
        // The host's connection: identification, then the fine-flow probe a coarse pump refuses.
        const std::string request = "#IDr\n#FFr\n#FSw025\n";
        // The refused probe must not disturb the line after it: "#FSw025" is still taken.
        const std::string expected = "IDrUBRAS010-FW1.20-SNUB000001\nFFrERR\nFSw\n";
        DWORD done = 0;
        ASSERT_TRUE(WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &done, nullptr));
        std::string got;
        char c = 0;
        while (got.size() < expected.size() && ReadFile(port, &c, 1, &done, nullptr) && done == 1) got += c;
        // The loop above reads byte by byte up to the expected length. A read that times out
        // succeeds with done at 0 and ends it, so a short answer shows here as a mismatch.
        EXPECT_EQ(got, expected);
        CloseHandle(port);
      });
  // Removes the mapping again, so that COM7 does not stay tied to this pair for later tests in the
  // same process.
  kvo::win::setSetting("KVO_COM7", std::nullopt);
  EXPECT_EQ(rc, 0) << err.str();
  EXPECT_EQ(out.str(), "serial-pair " + pair + "\n");
}
#endif

}  // namespace
}  // namespace kvo::sim
