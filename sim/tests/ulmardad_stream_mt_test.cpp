// The UlmarDAD simulator on its links: the absorbance stream read back over a
// pseudo-terminal by a reader written from the line layout (ten characters a
// channel: letter, value up to ":" at +8, flag at +9), each value compared
// with the synthetic sample at the line's signal time; the rate; the lamp and
// the autozero on the stream; every fault; the digital inputs on the serial
// pair's modem lines; the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ascii_line_host.h"
#include "kvo/sim/cli.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tavra_signals.h"
#include "kvo/sim/ulmardad_model.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using UlmarSim = testing::PtyLineHost<UlmarDadModel>;
using UlmarSettings = std::vector<std::pair<std::string, std::string>>;

// The values of an "ABs" line, 0.01 mAU a digit; a line of another layout fails the test.
std::vector<double> ulmarLineValues(const std::string& line, int channels) {
  std::vector<double> out;
  // On a link the line feed is part of the line, hence the + 1: four channels make 44 characters.
  // Returning before any indexing also keeps short lines such as "ABsERR" from being read past
  // their end.
  if (line.size() != 3 + 10 * static_cast<std::size_t>(channels) + 1 || line.rfind("ABs", 0) != 0) {
    ADD_FAILURE() << "not a stream line of " << channels << " channels: " << line;
    return out;
  }
  for (int i = 0; i < channels; ++i) {
    const std::size_t p = 3 + 10 * static_cast<std::size_t>(i);
    EXPECT_EQ(line[p], 'A' + i);
    EXPECT_EQ(line[p + 8], ':');
    EXPECT_EQ(line[p + 9], '0');
    out.push_back(std::stol(line.substr(p + 1, 7)) * 0.01);
  }
  EXPECT_EQ(line.back(), '\n');
  return out;
}

double ulmarMau(double nm, double seconds) { return 1000.0 * tavra::absorbanceAu(nm, seconds); }

// Signal time of the line the stream will send next. Read before "#ABs", it gives the time of the
// first line, from which later ones follow by whole periods.
double nextSignal(UlmarSim& sim) {
  return sim.with<double>([](UlmarDadModel& m) { return m.signalSeconds(); });
}

// Nothing here depends on when a line arrives: its values are compared with the signal at t0 + k
// periods, so a late delivery does not matter but a skipped or repeated sample does.
TEST(UlmarDadStream, LinesCarryEachChannelAtTheirSignalTime) {
  struct Case {
    const char* name;
    const char* model;
    std::vector<std::string> setup;  // acknowledged with their whole text
    std::vector<int> nm;
    // Seconds between lines, which must match the rate in setup: "#SFw20" makes it 1 / 20 = 0.05.
    // Without an #SFw the instrument runs at 10 Hz.
    double period;
  } cases[] = {
      {"four channels at 10 Hz", "A", {"#WLwA254B280C230D300"}, {254, 280, 230, 300}, 0.1},
      {"two channels at 20 Hz", "F", {"#SFw20", "#WLwA260B700"}, {260, 700}, 0.05},
      {"one channel at 5 Hz", "B", {"#SFw05"}, {254}, 0.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UlmarSim sim(UlmarSettings{{"model", c.model}});
    for (const auto& r : c.setup) ASSERT_EQ(sim.ask(r), r.substr(1) + "\n");
    const double t0 = nextSignal(sim);
    sim.send("#ABs\n");
    const int channels = static_cast<int>(c.nm.size());
    for (int k = 0; k < 4; ++k) {
      // A line that never came turns into an empty string, which the layout check reports as a
      // failure.
      const auto values = ulmarLineValues(sim.readLine().value_or(""), channels);
      ASSERT_EQ(values.size(), c.nm.size());
      for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(values[i], ulmarMau(c.nm[i], t0 + k * c.period), 0.005) << "line " << k << " channel " << i;
    }
  }
}

TEST(UlmarDadStream, LinesComeAtTheRateUntilStopped) {
  UlmarSim sim;
  ASSERT_EQ(sim.ask("#SFw20"), "SFw20\n");
  // Taken before the request is sent, so the time measured can only be longer than the stream's
  // own. Twenty lines at 50 ms may therefore not be complete in under a second.
  const auto start = std::chrono::steady_clock::now();
  sim.send("#ABs\n");
  for (int k = 0; k < 20; ++k) ASSERT_TRUE(sim.readLine()) << k;
  // Line k is due k periods after the start: never early, though a loaded machine may deliver it late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20 * 50ms);
  sim.send("#ABu\n");
  EXPECT_EQ(sim.next("ABu"), "ABu\n");
  // Lets through whatever was already on its way when the stream stopped. The silence checked next
  // then covers eight periods of 50 ms.
  sim.readFor(100ms);
  EXPECT_EQ(sim.readFor(400ms), "") << "the stream stopped";
}

// The dark instrument still answers commands but sends no lines. The warm-up is shortened to 300
// ms, long enough for #STr to catch state 01 and short enough to wait for.
TEST(UlmarDadStream, LampOffGivesNoDataAndTheStatusSaysSo) {
  UlmarSim sim(UlmarSettings{{"warmup-ms", "300"}});
  sim.send("#ABs\n");
  ASSERT_TRUE(sim.readLine());
  ASSERT_EQ(sim.ask("#LPwF"), "LPwF\n");
  sim.readFor(150ms);  // a line in flight
  EXPECT_EQ(sim.readFor(400ms), "") << "dark: no lines";
  EXPECT_EQ(sim.ask("#STr"), "STr0000000000\n");
  sim.send("#ABs\n");
  EXPECT_EQ(sim.readFor(300ms), "") << "a start in the dark starts nothing";
  ASSERT_EQ(sim.ask("#LPwT"), "LPwT\n");
  EXPECT_EQ(sim.ask("#STr"), "STr0100000000\n") << "warming up";
  // Asks until the state is 02 instead of sleeping for the warm-up, because a start sent while the
  // lamp is not ready might come to nothing.
  ASSERT_TRUE(testing::waitFor([&] { return sim.ask("#STr") == "STr0200000000\n"; }));
  sim.send("#ABs\n");
  EXPECT_NE(sim.next("ABsA"), "<none>") << "lit again, the host's next start is served";
}

TEST(UlmarDadStream, AutozeroTakesTheStreamToZero) {
  UlmarSim sim;
  sim.send("#ABs\n");
  const double before = ulmarLineValues(sim.readLine().value_or(""), 4)[0];
  EXPECT_GT(before, 5.0) << "the background at 254 nm";
  ASSERT_EQ(sim.ask("#ZRw"), "ZRwT\n");
  // The first line behind the answer is the first of the restarted signal, one period in.
  const auto after = ulmarLineValues(sim.readLine().value_or(""), 4);
  ASSERT_FALSE(after.empty());
  // The zero is the sample at 0 s and the first line lies one period later, so the exact
  // expectation is the small difference between the two. The wider check below says that this is
  // zero for practical purposes.
  EXPECT_NEAR(after[0], ulmarMau(254, 0.1) - ulmarMau(254, 0.0), 0.005);
  EXPECT_NEAR(after[0], 0.0, 0.05) << "the baseline reads zero";
}

// ---- faults --------------------------------------------------------------------------------------------

TEST(UlmarDadStream, Faults) {
  // 44 characters, line feed included.
  constexpr std::size_t kLine = 3 + 4 * 10 + 1;  // a line of four channels
  struct Case {
    const char* name;
    const char* plan;     // set before the first request
    const char* setting;  // KEY=VALUE at power-on
    std::function<void(UlmarSim&)> check;
  } cases[] = {
      {"instrument error: ABsERR for every line, the fault's bit in the status", "error", "fault-error=25",
       [](UlmarSim& sim) {
         sim.send("#ABs\n");
         EXPECT_EQ(sim.readLine().value_or(""), "ABsERR\n");
         EXPECT_EQ(sim.readLine().value_or(""), "ABsERR\n");
         // Bit 25 is 02000000, and with the lowest byte first its 02 comes last. The state stays
         // 02, for the lamp is on even though each line is an error.
         EXPECT_EQ(sim.ask("#STr"), "STr0200000002\n");
       }},
      {"truncated: half a line runs into the next", "truncate,times=1", "",
       [](UlmarSim& sim) {
         sim.send("#ABs\n");
         const std::string merged = sim.readLine().value_or("");
         // The cut line loses its line feed along with its second half, so the reader gets 22
         // characters and the next full line as one: 66. The search below starts at 3 to pass over
         // the first "ABsA" and must find the second at 22.
         EXPECT_EQ(merged.size(), kLine / 2 + kLine);
         EXPECT_EQ(merged.find("ABsA", 3), kLine / 2);
       }},
      {"bad checksum on a scan: only the sum spoilt", "bad-crc,skip=1,times=1", "",
       [](UlmarSim& sim) {
         // This answer is the one that skip=1 lets through; the scan after it is spoilt, and
         // times=1 leaves the second scan whole. Another request put in between would take the
         // fault instead.
         ASSERT_EQ(sim.ask("#WSwX200Y203"), "WSwX200Y203\n");
         const std::string scan = sim.ask("#SIr");
         // Echo, header, four samples of four digits (200 to 203 nm), ":" with the six-digit sum,
         // line feed: 38 characters. The samples thus lie at 14 to 29 and the sum at 31.
         ASSERT_EQ(scan.size(), 3u + 11 + 16 + 7 + 1) << scan;
         long sum = 0;
         for (std::size_t i = 14; i < 30; ++i) sum += static_cast<signed char>(scan[i]);
         EXPECT_NE(std::stol(scan.substr(31, 6), nullptr, 16), sum);
         const std::string again = sim.ask("#SIr");
         EXPECT_EQ(again.substr(0, 31), scan.substr(0, 31)) << "the samples as before";
         EXPECT_EQ(std::stol(again.substr(31, 6), nullptr, 16), sum);
       }},
      {"garbage ahead of a line", "garbage=8,times=1,seed=3", "",
       [](UlmarSim& sim) {
         sim.send("#SNr\n");
         // Finding the answer at 8 shows both that there are exactly eight bytes of garbage and
         // that the answer behind them is unharmed.
         EXPECT_EQ(sim.readFor(300ms).find("SNrUD-2041\n"), 8u) << "the garbage, then the answer";
       }},
      {"delay: the answer past a host's time-out, in order", "delay=700,times=1", "",
       [](UlmarSim& sim) {
         // Both requests go out together and only the first answer is delayed, yet the second must
         // not overtake it. The 400 ms of silence lie well within the 700 ms delay.
         sim.send("#SNr\n#MDr\n");
         EXPECT_EQ(sim.readFor(400ms), "") << "held";
         EXPECT_EQ(sim.readLine().value_or(""), "SNrUD-2041\n");
         EXPECT_EQ(sim.readLine().value_or(""), "MDrA\n");
       }},
      {"drop: the line goes silent until the plan changes", "drop-after=2", "",
       [](UlmarSim& sim) {
         sim.send("#ABs\n");
         EXPECT_TRUE(testing::waitFor([&] { return sim.endpoint->silenced(); }));
         // Empties the line of what was sent before the drop, so that anything read after "#STr"
         // could only be new.
         sim.readFor(100ms);
         sim.send("#STr\n");
         EXPECT_EQ(sim.readFor(500ms), "") << "neither lines nor answers";
         // Without a plan the endpoint speaks again, but not necessarily at once, so the test
         // waits for that before it asks.
         sim.endpoint->faults().clear();
         ASSERT_TRUE(testing::waitFor([&] { return !sim.endpoint->silenced(); }));
         EXPECT_EQ(sim.ask("#SNr"), "SNrUD-2041\n");
       }},
      {"stall: silent until the stream is started again", "", "stall-after=3",
       [](UlmarSim& sim) {
         sim.send("#ABs\n");
         for (int k = 0; k < 3; ++k) EXPECT_NE(sim.next("ABsA"), "<none>");
         EXPECT_EQ(sim.readFor(400ms), "") << "stalled";
         EXPECT_TRUE(sim.with<bool>([](UlmarDadModel& m) { return m.streaming(); })) << "though it streams";
         // A new start also begins the count again: three more lines come, then silence. The model
         // reports streaming throughout, so a host can notice the stall only by the missing lines.
         sim.send("#ABs\n");
         for (int k = 0; k < 3; ++k) EXPECT_NE(sim.next("ABsA"), "<none>");
         EXPECT_EQ(sim.readFor(400ms), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UlmarSim sim(testing::settingFrom(c.setting));
    // The plan must be in place before the check sends anything, since skip and drop-after count
    // from the first traffic. An empty plan leaves the link alone, and then no fault event is
    // asked for below either.
    if (*c.plan) sim.endpoint->faults().set(parseFaultPlan(c.plan));
    c.check(sim);
    if (*c.plan) {
      EXPECT_GT(sim.endpoint->faults().events().size(), 0u) << "the fault is logged";
    }
  }
}

// ---- the serial pair and the command line ------------------------------------------------------------

class UlmarDadPairTest : public testing::ComPairTest {};

TEST_F(UlmarDadPairTest, InputsOnTheModemLinesAndCommandsOverThePair) {
  auto model = std::make_unique<UlmarDadModel>();
  model->setOption("inputs", "1");  // input 2 off: DSR active
  // The endpoint takes the model over, so the pointer here is empty from now on and the model is
  // reached only through the endpoint.
  SerialPairEndpoint endpoint(std::move(model), pairName());
  HANDLE port = openPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  // Equality, not a bit test: DSR must be active and CTS, RING and RLSD must not. It is waited for
  // because the lines need not be set by the time the port opens.
  EXPECT_TRUE(testing::waitFor([&] { return modemStatus(port) == MS_DSR_ON; }));
  checkModemLines<UlmarDadModel>(endpoint, port);
  EXPECT_EQ(ask(port, "#DTr"), "DTrULMARDAD\n");
  EXPECT_EQ(ask(port, "#SFw02"), "SFw02\n");
  CloseHandle(port);
}

TEST_F(UlmarDadPairTest, CommandLineRunsEitherLink) {
  std::ostringstream out, err;
  // The callback runs while the endpoint is up, and the run ends when it returns. The error word
  // may be given without leading zeros: hex 200 is bit 9, sent as 00 02 00 00.
  int rc = runCommandLine({"run", "ulmardad", "--serial-pair", pairName(), "--set", "model=D", "--set", "errors=200"},
                          out, err, [&](const RunOptions&, Endpoint&) {
                            HANDLE port = openPort();
                            // A failed ASSERT leaves only this callback; the command line still
                            // finishes, and its exit code is still checked.
                            ASSERT_NE(port, INVALID_HANDLE_VALUE);
                            EXPECT_EQ(ask(port, "#MDr"), "MDrD\n");
                            EXPECT_EQ(ask(port, "#STr"), "STr0200020000\n");
                            CloseHandle(port);
                          });
  EXPECT_EQ(rc, 0) << err.str();

  std::ostringstream ptyOut, ptyErr;
  rc = runCommandLine({"run", "ulmardad", "--pty", "--set", "serial=X-1"}, ptyOut, ptyErr,
                      [&](const RunOptions&, Endpoint& endpoint) {
                        // By the time the callback runs, the output must hold the endpoint's
                        // description and nothing more, as a script would read it to find the
                        // terminal.
                        EXPECT_EQ(ptyOut.str(), endpoint.describe() + "\n");
                        // Cuts off the four characters ahead of the path and the line feed behind
                        // it, five in all.
                        const std::string path = ptyOut.str().substr(4, ptyOut.str().size() - 5);
                        EXPECT_EQ(testing::askOnTerminal(path, "#SNr", 7), "SNrX-1\n");
                      });
  EXPECT_EQ(rc, 0) << ptyErr.str();

  std::ostringstream badOut, badErr;
  // A value the model refuses has to end the command with exit code 2, not with an exception that
  // escapes to the caller.
  EXPECT_EQ(runCommandLine({"run", "ulmardad", "--pty", "--set", "d-functions=maybe"}, badOut, badErr,
                           [](const RunOptions&, Endpoint&) {}),
            2);
}

}  // namespace
}  // namespace kvo::sim
