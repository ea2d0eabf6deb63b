// The OrvexDAD simulator on its links: stream lines read back over a
// pseudo-terminal by a reader written from the line layout alone (positions,
// widths, sample words, sum, trailer), each value compared with the
// synthetic sample at the line's signal time; the rate; the faults on the
// stream; the digital inputs on the serial pair's modem lines; the command
// line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "ascii_line_host.h"
#include "kvo/sim/cli.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/orvexdad_model.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tavra_signals.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

// ---- the reader --------------------------------------------------------------------------------------

long orvexHex(const std::string& s, std::size_t pos, std::size_t width) {
  // A field that runs past the line is recorded as a failure and read as -1, so a cut line does
  // not end the test with an exception and the caller's later checks still run.
  if (pos + width > s.size()) {
    ADD_FAILURE() << "field beyond the line at " << pos;
    return -1;
  }
  long v = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = s[i];
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << "not a hex digit at " << i;
    v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return v;
}

long orvexSum(const std::string& s) {
  long sum = 0;
  // Bytes are added as unsigned char, so one of 0x80 or more counts as positive even where char is
  // signed. The remainder by 2^24 keeps the sum within its six hex digits.
  for (unsigned char c : s) sum += c;
  return sum % (1 << 24);
}

struct StreamLine {
  // -1 stands for a field not read, a value that valid hex digits cannot give. On a line of the
  // wrong length state stays -1 and words stays empty.
  long first = -1, step = -1, count = -1, width = -1, state = -1;
  std::uint32_t errors = 0;
  std::vector<long> words;
};

// SAs X hhh S h N hhh Z h ":" N*Z samples ":" sum(6) state(2) error bytes(2 each, lowest first) LF.
StreamLine readStreamLine(const std::string& line, int errorBytes) {
  StreamLine out;
  EXPECT_EQ(line.substr(0, 3), "SAs");
  // The fixed letters of the header. A position past the end compares as '\0', so a short line
  // fails here without being indexed beyond its end.
  for (const auto& [at, c] : std::initializer_list<std::pair<std::size_t, char>>{
           {3, 'X'}, {7, 'S'}, {9, 'N'}, {13, 'Z'}, {15, ':'}})
    EXPECT_EQ(at < line.size() ? line[at] : '\0', c) << "at " << at;
  out.first = orvexHex(line, 4, 3);
  out.step = orvexHex(line, 8, 1);
  out.count = orvexHex(line, 10, 3);
  out.width = orvexHex(line, 14, 1);
  // q is the position of the colon that closes the samples: for 151 samples of four digits, 16 +
  // 604 = 620.
  const std::size_t q = 16 + static_cast<std::size_t>(out.count * out.width);
  // From q on come the colon, six sum digits and two state digits (9 in all), two digits per error
  // byte and the line feed: 620 + 9 + 8 + 1 = 638 bytes with four error bytes. Returning on
  // another length keeps line[q] and the sample loop from using positions that do not fit the
  // line.
  if (line.size() != q + 9 + 2 * static_cast<std::size_t>(errorBytes) + 1) {
    ADD_FAILURE() << "a line of " << line.size() << " bytes";
    return out;
  }
  EXPECT_EQ(line[q], ':');
  EXPECT_EQ(orvexHex(line, q + 1, 6), orvexSum(line.substr(16, q - 16)));
  out.state = orvexHex(line, q + 7, 2);
  // With the mask 0x04800201 the digits arrive as 01 02 80 04 and are shifted by 0, 8, 16 and 24
  // bits.
  for (int b = 0; b < errorBytes; ++b)
    out.errors |= static_cast<std::uint32_t>(orvexHex(line, q + 9 + 2 * b, 2)) << (8 * b);
  EXPECT_EQ(line.back(), '\n');
  for (long j = 0; j < out.count; ++j)
    out.words.push_back(
        orvexHex(line, 16 + static_cast<std::size_t>(j * out.width), static_cast<std::size_t>(out.width)));
  return out;
}

// The word a sample of `nm` carries at `seconds`: whole mAU in bits 0-12, bit 13 the sign, flags clear.
long expectedWord(double nm, double seconds) {
  // The word is sign and magnitude, not two's complement: 5 mAU gives 0x0005 and -5 mAU gives
  // 0x2005. lround takes halves away from zero, so both signs round alike.
  const long mau = std::lround(1000.0 * tavra::absorbanceAu(nm, seconds));
  return std::labs(mau) | (mau < 0 ? 0x2000 : 0);
}

// ---- a host on the pseudo-terminal ----------------------------------------------------------------------

using PtySim = testing::PtyLineHost<OrvexDadModel>;

TEST(OrvexDadStream, LinesCarryTheSpectrumOfTheWindowAtTheirSignalTime) {
  struct Case {
    const char* name;
    const char* model;
    const char* errorBytes;
    std::vector<std::string> setup;  // answered with their echo
    // last is the last wavelength sampled, which may lie short of the window's end: from 300 to
    // 340 in steps of 15 it is 330, as 345 would be outside.
    int first, last, step;
  } cases[] = {
      {"model H as a host sets it up", "H", "4", {"#WSwX250Y350", "#HFw04", "#WSwX200Y800"}, 200, 800, 4},
      {"model I, every nm, three error bytes", "I", "3", {"#WSwX200Y400", "#HFw01"}, 200, 400, 1},
      {"the widest step, a last sample short of the window's end", "H", "4", {"#WSwX300Y340", "#HFw15"}, 300, 330, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySim sim({{"model", c.model}, {"error-bytes", c.errorBytes}});
    // substr(1, 3) drops the '#' and keeps the three letters of the command: "#WSwX250Y350" has to
    // be answered with "WSw" and a line feed, without its arguments.
    for (const auto& r : c.setup) ASSERT_EQ(sim.ask(r), r.substr(1, 3) + "\n") << r;
    sim.with<int>([](OrvexDadModel& m) {
      m.setErrorMask(0x04800201);
      return 0;
    });
    // Read before the start, because line k is expected to carry the signal at t0 + 0.2 * k
    // seconds, the first one at t0 itself.
    const double t0 = sim.with<double>([](OrvexDadModel& m) { return m.signalSeconds(); });
    ASSERT_EQ(sim.ask("#SAs"), "SAs\n");
    const int errorBytes = std::stoi(c.errorBytes);
    for (int k = 0; k < 3; ++k) {
      const double t = t0 + 0.2 * k;
      const StreamLine line = readStreamLine(sim.next("SAsX"), errorBytes);
      EXPECT_EQ(line.first, c.first);
      EXPECT_EQ(line.step, c.step);
      EXPECT_EQ(line.width, 4);
      // Both ends count: 200 to 800 by 4 gives 600 / 4 + 1 = 151 samples, 300 to 330 by 15 gives
      // 3.
      EXPECT_EQ(line.count, (c.last - c.first) / c.step + 1);
      EXPECT_LE((line.count - 1) * line.step + 1, 608) << "within what a host keeps";
      EXPECT_EQ(line.state, 9);
      EXPECT_EQ(line.errors, errorBytes == 4 ? 0x04800201u : 0x00800201u) << "lowest bytes first";
      for (std::size_t j = 0; j < line.words.size(); ++j)
        ASSERT_EQ(line.words[j], expectedWord(c.first + static_cast<double>(j) * c.step, t)) << "sample " << j;
    }
  }
}

TEST(OrvexDadStream, FiveLinesASecondUntilStopped) {
  PtySim sim;
  ASSERT_EQ(sim.ask("#SAs"), "SAs\n");
  // The first line is awaited before the clock starts, so the delay after the command does not
  // count. The loop looks at the clock between lines, so its last wait can end past the 2 s; the
  // tolerance of one around 2 s / 0.2 s = 10 covers that.
  ASSERT_NE(sim.next("SAsX"), "<none>");
  const auto start = std::chrono::steady_clock::now();
  int lines = 0;
  while (std::chrono::steady_clock::now() - start < 2000ms)
    if (sim.next("SAsX") != "<none>") ++lines;
  EXPECT_NEAR(lines, 10, 1);
  ASSERT_EQ(sim.ask("#SAu"), "SAu\n");
  EXPECT_EQ(sim.readFor(500ms), "") << "the stream stopped";
  EXPECT_EQ(sim.ask("#STr"), "STr0200000000\n") << "the lamp ready, the stream off";
}

TEST(OrvexDadStream, AutozeroRestartsTheSignalTime) {
  PtySim sim;
  ASSERT_EQ(sim.ask("#SAs"), "SAs\n");
  // Three lines carry the signal time on past 0.2 s, so a line at 0.2 s after the autozero shows
  // that it began again.
  for (int k = 0; k < 3; ++k) sim.next("SAsX");
  ASSERT_EQ(sim.ask("#ZRw"), "ZRwT\n");
  const StreamLine during = readStreamLine(sim.next("SAsX"), 4);
  EXPECT_EQ(during.state, 3);
  // The default window starts at 200 nm with a step of 4, so 256 nm is sample 14.
  EXPECT_EQ(during.words[(256 - 200) / 4], expectedWord(256, 0.2)) << "the first line after the autozero, at 0.2 s";
}

// ---- faults --------------------------------------------------------------------------------------------

TEST(OrvexDadStream, Faults) {
  struct Case {
    const char* name;
    const char* plan;     // set once the stream's echo is past
    const char* setting;  // KEY=VALUE before the stream starts
    std::function<void(PtySim&)> check;
  } cases[] = {
      {"instrument error: the fault's bit in every line and status", "error", "fault-error=25",
       [](PtySim& sim) {
         EXPECT_EQ(readStreamLine(sim.next("SAsX"), 4).errors, 1u << 25);
         // Bit 25 is 0x02000000; lowest byte first it reads 00 00 00 02, behind the state 09.
         EXPECT_EQ(sim.ask("#STr"), "STr0900000002\n");
       }},
      {"over-long line ahead of every line", "", "overlong=700",
       [](PtySim& sim) {
         // readLine is used here because the order matters: long, ordinary, long, ordinary. 0x1FFF
         // is the 13 magnitude bits full, 8191, with the sign bit clear.
         for (int k = 0; k < 2; ++k) {
           const StreamLine big = readStreamLine(sim.readLine().value_or(""), 4);
           EXPECT_EQ(big.count, 700);
           EXPECT_GT((big.count - 1) * big.step + 1, 608);
           EXPECT_EQ(big.words, std::vector<long>(700, 0x1FFF)) << "every sample at the limit";
           EXPECT_EQ(readStreamLine(sim.readLine().value_or(""), 4).count, 151);
         }
       }},
      {"truncated: half a line runs into the next", "truncate,times=1", "",
       [](PtySim& sim) {
         const std::string merged = sim.readLine().value_or("");
         // 17 is the colon, six sum digits, two state digits and eight error digits, so a whole
         // line has 638 bytes. The cut one ends after 319 without a line feed, and the next line
         // joins it: 319 + 638 = 957.
         const std::size_t whole = 16 + 151 * 4 + 17 + 1;
         EXPECT_EQ(merged.size(), whole / 2 + whole);
         EXPECT_EQ(merged.find("SAsX", 3), whole / 2);
       }},
      {"bad checksum", "bad-crc,times=1", "",
       [](PtySim& sim) {
         const std::string line = sim.readLine().value_or("");
         const std::size_t q = 16 + 151 * 4;
         ASSERT_EQ(line.size(), q + 18);
         EXPECT_NE(orvexHex(line, q + 1, 6), orvexSum(line.substr(16, q - 16)));
         EXPECT_EQ(line.substr(q + 7), "0900000000\n") << "the trailer is left alone";
       }},
      {"garbage ahead of a line", "garbage=8,times=1,seed=3", "",
       [](PtySim& sim) { EXPECT_EQ(sim.readFor(300ms).find("SAsX"), 8u) << "the garbage, then the line"; }},
      {"drop: the line goes silent until the plan changes", "drop-after=2", "",
       [](PtySim& sim) {
         EXPECT_NE(sim.next("SAsX"), "<none>");
         EXPECT_TRUE(testing::waitFor([&] { return sim.endpoint->silenced(); }));
         // Takes out whatever reached the terminal before the silence, so that the empty read
         // below speaks for the time after the request.
         sim.readFor(100ms);
         sim.send("#STr\n");
         EXPECT_EQ(sim.readFor(500ms), "") << "neither lines nor answers";
         sim.endpoint->faults().clear();
         ASSERT_TRUE(testing::waitFor([&] { return !sim.endpoint->silenced(); }));
         EXPECT_EQ(sim.ask("#SNr"), "SNrODA-1187\n");
       }},
      {"stall: silent until the stream is started again", "", "stall-after=3",
       [](PtySim& sim) {
         // The count of three begins anew at each start: the second "#SAs" brings three more lines
         // and then silence again.
         for (int k = 0; k < 3; ++k) EXPECT_NE(sim.next("SAsX"), "<none>");
         EXPECT_EQ(sim.readFor(500ms), "") << "stalled";
         EXPECT_EQ(sim.ask("#STr"), "STr0900000000\n") << "though the instrument streams";
         EXPECT_EQ(sim.ask("#SAs"), "SAs\n");
         for (int k = 0; k < 3; ++k) EXPECT_NE(sim.next("SAsX"), "<none>");
         EXPECT_EQ(sim.readFor(400ms), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtySim sim(testing::settingFrom(c.setting));
    // Frame faults count from the plan: the start's echo is left alone, the lines after it are hit.
    const std::string plan = c.plan;
    // "error" is a lasting state and not a frame fault, so it needs no skip. An empty plan is left
    // out, since the suffix alone would make it ",skip=1".
    if (plan == "error") sim.endpoint->faults().set(parseFaultPlan(plan));
    else if (!plan.empty()) sim.endpoint->faults().set(parseFaultPlan(plan + ",skip=1"));
    ASSERT_EQ(sim.ask("#SAs"), "SAs\n");
    c.check(sim);
  }
}

// ---- the serial pair and the command line ------------------------------------------------------------

class OrvexDadPairTest : public testing::ComPairTest {};

TEST_F(OrvexDadPairTest, InputsOnTheModemLinesAndCommandsOverThePair) {
  auto model = std::make_unique<OrvexDadModel>();
  model->setOption("inputs", "2");  // input 1 off: CTS active
  SerialPairEndpoint endpoint(std::move(model), pairName());
  HANDLE port = openPort();
  ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(testing::waitFor([&] { return modemStatus(port) == MS_CTS_ON; }));
  checkModemLines<OrvexDadModel>(endpoint, port);
  EXPECT_EQ(ask(port, "#DTr"), "DTrULMARDAD\n");
  EXPECT_EQ(ask(port, "#MDr"), "MDrH\n");
  CloseHandle(port);
}

TEST_F(OrvexDadPairTest, CommandLineRunsEitherLink) {
  std::ostringstream out, err;
  int rc = runCommandLine({"run", "orvexdad", "--serial-pair", pairName(), "--set", "model=I", "--set", "errors=200"},
                          out, err, [&](const RunOptions&, Endpoint&) {
                            HANDLE port = openPort();
                            ASSERT_NE(port, INVALID_HANDLE_VALUE);
                            EXPECT_EQ(ask(port, "#MDr"), "MDrI\n");
                            // The errors setting is read as hexadecimal: 200 is the mask
                            // 0x00000200, sent lowest byte first as 00 02 00 00.
                            EXPECT_EQ(ask(port, "#STr"), "STr0200020000\n");
                            CloseHandle(port);
                          });
  EXPECT_EQ(rc, 0) << err.str();

  std::ostringstream ptyOut, ptyErr;
  rc = runCommandLine({"run", "orvexdad", "--pty", "--set", "serial=X-1"}, ptyOut, ptyErr,
                      [&](const RunOptions&, Endpoint& endpoint) {
                        EXPECT_EQ(ptyOut.str(), endpoint.describe() + "\n");
                        // Drops the four characters ahead of the path and the line feed at the
                        // end, hence size - 5. The line must already be printed when the callback
                        // runs.
                        const std::string path = ptyOut.str().substr(4, ptyOut.str().size() - 5);
                        EXPECT_EQ(testing::askOnTerminal(path, "#SNr", 7), "SNrX-1\n");
                      });
  EXPECT_EQ(rc, 0) << ptyErr.str();

  std::ostringstream badOut, badErr;
  EXPECT_EQ(runCommandLine({"run", "orvexdad", "--pty", "--set", "model=HH"}, badOut, badErr,
                           [](const RunOptions&, Endpoint&) {}),
            2);
}

}  // namespace
}  // namespace kvo::sim
