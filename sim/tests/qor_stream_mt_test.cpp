// The Qor simulator's data side: every line kind and scan read back by a
// small reader written from the wire formats alone (positions, widths, item
// encodings, checksums), each value compared with the synthetic sample at the
// line's signal time; the stream rates; the autozero's busy time; the value
// table with the error history; and the faults on the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "kvo/sim/faults.h"
#include "kvo/sim/qor_model.h"
#include "kvo/sim/tavra_signals.h"
#include "kvo/sim/tcp_endpoint.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using testing::TcpClient;
using Stream = QorModel::Stream;

constexpr const char* kStreamAddress = "127.0.0.181";

// ---- the reader --------------------------------------------------------------------------------------

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Reads `width` upper-case hex digits, most significant first: "1F4" gives 1, then 31, then 500. A
// field past the end is reported, but the loop stops at the end of the string, so a short line
// fails without an invalid read.
long hexAt(const std::string& s, std::size_t pos, std::size_t width) {
  if (pos + width > s.size()) ADD_FAILURE() << "field beyond the line at " << pos;
  long v = 0;
  for (std::size_t i = pos; i < pos + width && i < s.size(); ++i) {
    EXPECT_TRUE(isUpperHex(s[i])) << "not a hex digit at " << i << " of " << s.substr(0, 40);
    v = v * 16 + (s[i] <= '9' ? s[i] - '0' : s[i] - 'A' + 10);
  }
  return v;
}

// The bytes are taken as unsigned because compact items can hold characters above 0x7F, which a
// signed char would subtract from the sum.
long byteSum(const std::string& s) {
  long sum = 0;
  for (unsigned char c : s) sum += c;
  return sum;
}

// Three characters of seven bits each, stored above 0x40, first most significant.
long compactAt(const std::string& s, std::size_t pos) {
  // Characters 0x41 0x42 0x43 give 1 * 16384 + 2 * 128 + 3 = 16643. There is no bounds check, so
  // callers verify the line's length first.
  long v = 0;
  for (std::size_t i = pos; i < pos + 3; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    EXPECT_GE(c, 0x40) << "compact character below 0x40 at " << i;
    v = (v << 7) | ((c - 0x40) & 0x7F);
  }
  return v;
}

// The fixed characters of a layout, by position.
void expectLetters(const std::string& line, std::initializer_list<std::pair<std::size_t, char>> letters) {
  // A position past the end compares as a zero character, so a short line fails the check instead
  // of being read beyond its end.
  for (const auto& [at, c] : letters) EXPECT_EQ(at < line.size() ? line[at] : '\0', c) << "at " << at;
}

// The magnitude alone, in steps of `unit`: -3 mAU at 0.02 gives 150. The item formats carry the
// sign in a bit of its own.
long units(double mau, double unit) { return std::lround(std::fabs(mau) / unit); }
double mau(double nm, double seconds) { return 1000.0 * tavra::absorbanceAu(nm, seconds); }

// "SAs": X w0 S step N n Z width ":" items ":" sum24 state errors(4 pairs, lowest first) LF.
void checkSAs(const std::string& line, double seconds, int first, int last, int step, int width, int state,
              std::uint32_t errors) {
  // Names the signal time in failures from this helper. Its fatal assertions return to the caller,
  // which goes on to the next line.
  SCOPED_TRACE("SAs at " + std::to_string(seconds) + " s");
  ASSERT_EQ(line.substr(0, 3), "SAs");
  expectLetters(line, {{3, 'X'}, {7, 'S'}, {9, 'N'}, {13, 'Z'}, {15, ':'}});
  EXPECT_EQ(hexAt(line, 4, 3), first);
  EXPECT_EQ(hexAt(line, 8, 1), step);
  EXPECT_EQ(hexAt(line, 14, 1), width);
  const long n = hexAt(line, 10, 3);
  // 190 to 800 in steps of 1 would be 611 items, so the cap drops the one for 800. 200 to 400 in
  // steps of 3 gives 67, the last at 398.
  EXPECT_EQ(n, std::min((last - first) / step + 1, 610));
  // The header takes 16 characters and q is the colon after the items: 610 items of three
  // characters put it at 1846.
  const std::size_t q = 16 + static_cast<std::size_t>(n * width);
  // The tail is 18 characters: colon, six sum digits, two state digits, eight error digits and the
  // line feed. Checking the length here makes the reads below stay inside the line.
  ASSERT_EQ(line.size(), q + 18);
  EXPECT_EQ(line[q], ':');
  // The sum covers the items alone, neither the header nor the colons, and is cut to 24 bits.
  EXPECT_EQ(hexAt(line, q + 1, 6), byteSum(line.substr(16, q - 16)) % (1 << 24));
  EXPECT_EQ(hexAt(line, q + 7, 2), state);
  // Each error byte is a pair of digits, lowest byte first: 0x80000008 is sent as 08 00 00 80.
  for (int b = 0; b < 4; ++b) EXPECT_EQ(hexAt(line, q + 9 + 2 * b, 2), (errors >> (8 * b)) & 0xFF);
  EXPECT_EQ(line[q + 17], '\n');
  for (long k = 0; k < n; ++k) {
    const double expected = mau(first + k * step, seconds);
    const std::size_t at = 16 + static_cast<std::size_t>(k * width);
    if (width == 3) {
      const long v = compactAt(line, at);
      // Three characters carry 21 bits: status in bits 19 and 20, sign in bit 18, and the
      // magnitude in steps of 0.02 mAU below it.
      EXPECT_EQ(v >> 19, 0) << "status";
      EXPECT_EQ((v >> 18) & 1, expected < 0 ? 1 : 0) << "sign";
      EXPECT_EQ(v & 0x3FFFF, units(expected, 0.02)) << "item " << k;
    } else {
      const long v = hexAt(line, at, static_cast<std::size_t>(width));
      // Four hex digits carry 16 bits: status in the top two, sign in bit 13, and whole mAU in the
      // lower 13.
      EXPECT_EQ((v >> 14) & 3, 0) << "status";
      EXPECT_EQ((v >> 13) & 1, expected < 0 ? 1 : 0) << "sign";
      EXPECT_EQ(v & 0x1FFF, units(expected, 1.0)) << "item " << k;
    }
  }
}

// "SZs": X w0 N n Z width I sync ":" items ":" sum24 LF; an item's first three
// characters carry sign bit 20 and 0.005 mAU in bits 0-19.
long checkSZs(const std::string& line, double seconds, int first, int last, int width) {
  // Returns the line's sync number so that the caller can check the sequence, or -1 if the length
  // is wrong. Fatal assertions need a void function, so that case is reported and left by hand.
  SCOPED_TRACE("SZs at " + std::to_string(seconds) + " s");
  EXPECT_EQ(line.substr(0, 3), "SZs");
  expectLetters(line, {{3, 'X'}, {7, 'N'}, {11, 'Z'}, {13, 'I'}, {18, ':'}});
  EXPECT_EQ(hexAt(line, 4, 3), first);
  EXPECT_EQ(hexAt(line, 12, 1), width);
  const long n = hexAt(line, 8, 3);
  EXPECT_EQ(n, std::min(last - first + 1, 610));
  // The header is 19 characters, since the sync field adds "I" and four digits before the colon.
  const std::size_t q = 19 + static_cast<std::size_t>(n * width);
  if (line.size() != q + 8) {
    ADD_FAILURE() << "length " << line.size();
    return -1;
  }
  EXPECT_EQ(line[q], ':');
  EXPECT_EQ(hexAt(line, q + 1, 6), byteSum(line.substr(19, q - 19)) % (1 << 24));
  EXPECT_EQ(line[q + 7], '\n');
  for (long k = 0; k < n; ++k) {
    const double expected = mau(first + k, seconds);
    // The step between items is `width`, yet the value sits in the first three characters. With
    // width 5 the other two are padding, which still counts in the byte sum and in the length.
    const long v = compactAt(line, 19 + static_cast<std::size_t>(k * width));
    EXPECT_EQ((v >> 20) & 1, expected < 0 ? 1 : 0);
    EXPECT_EQ(v & 0xFFFFF, units(expected, 0.005)) << "item " << k;
  }
  return hexAt(line, 14, 4);
}

// "AXs"/"ABs": items of ten characters: letter, signed hundredths of mAU up
// to ":" at 8, status digit; "AXs" then ":" and the 16-bit sum of the items.
void checkChannels(const std::string& line, const std::vector<double>& expected, bool extended) {
  ASSERT_EQ(line.substr(0, 3), extended ? "AXs" : "ABs");
  const std::size_t c = expected.size();
  // Four channels make 3 + 40 + 5 + 1 = 49 characters with the sum and 44 without; two channels
  // with the sum make 29.
  ASSERT_EQ(line.size(), 3 + 10 * c + (extended ? 5 : 0) + 1) << line;
  for (std::size_t k = 0; k < c; ++k) {
    const std::string item = line.substr(3 + 10 * k, 10);
    EXPECT_EQ(item[0], static_cast<char>('A' + k));
    EXPECT_EQ(item[8], ':');
    EXPECT_EQ(item[9], '0');
    EXPECT_TRUE(item[1] == '+' || item[1] == '-');
    // Seven characters hold the sign and six digits in hundredths of mAU, so 12.34 mAU reads as
    // +001234.
    EXPECT_EQ(std::stol(item.substr(1, 7)), std::lround(expected[k] * 100)) << "channel " << char('A' + k);
  }
  if (extended) {
    EXPECT_EQ(line[3 + 10 * c], ':');
    // The sum starts at the first channel letter and ends before the colon; the "AXs" echo is not
    // part of it.
    EXPECT_EQ(hexAt(line, 4 + 10 * c, 4), byteSum(line.substr(3, 10 * c)) % 65536);
  }
  EXPECT_EQ(line.back(), '\n');
}

// "SYs": 96 hex digits of the 48-byte record, ":" and their 16-bit sum.
long checkSYs(const std::string& line) {
  EXPECT_EQ(line.substr(0, 3), "SYs");
  // 3 echo characters, 96 digits, a colon, 4 sum digits and a line feed make 105.
  if (line.size() != 105) {
    ADD_FAILURE() << "SYs of " << line.size() << " bytes";
    return -1;
  }
  EXPECT_EQ(line[99], ':');
  EXPECT_EQ(hexAt(line, 100, 4), byteSum(line.substr(3, 96)) % 65536);
  EXPECT_EQ(line[104], '\n');
  return hexAt(line, 3, 2);  // the page type
}

// ---- a simulator over TCP ----------------------------------------------------------------------------

using Settings = std::vector<std::pair<std::string, std::string>>;

// A model behind a TCP endpoint with one connected client. Members are destroyed in reverse order,
// so the client goes before the endpoint it is connected to.
struct Sim {
  explicit Sim(const Settings& settings = {}) {
    auto model = std::make_unique<QorModel>();
    // These settings reach the model before the endpoint owns it; later changes have to go through
    // set() or with().
    for (const auto& [k, v] : settings) model->setOption(k, v);
    endpoint = std::make_unique<TcpEndpoint>(std::move(model), kStreamAddress, 0);
    client = std::make_unique<TcpClient>(kStreamAddress, endpoint->port());
  }
  // Takes the very next line as the answer, so it suits moments when no other line can be ahead;
  // askPast() is for the rest.
  std::string ask(const std::string& request) {
    client->send(request + "\n");
    return client->readLine().value_or("<none>");
  }
  // The answer to `request`, past the lines ahead of it.
  std::string askPast(const std::string& request) {
    // Characters 1 to 3 of the request are the echo to look for: "#SFw20" waits for a line
    // beginning with "SFw".
    client->send(request + "\n");
    return next(request.substr(1, 3));
  }
  void set(const std::string& key, const std::string& value) {
    endpoint->withModel([&](Model& m, Session&) { m.setOption(key, value); });
  }
  // The result type has to be named in the call, as it cannot be deduced from a lambda. It needs a
  // default value, so void will not do and callers with nothing to report return a dummy.
  template <class T>
  T with(const std::function<T(QorModel&)>& fn) {
    T result{};
    endpoint->withModel([&](Model& m, Session&) { result = fn(static_cast<QorModel&>(m)); });
    return result;
  }
  // The signal time of the stream's next line. Tests read it before starting the stream, because
  // it is the time that the first line will carry.
  double nextSignal(Stream kind) {
    return with<double>([kind](QorModel& m) { return m.signalSeconds(kind); });
  }
  double periodSeconds(Stream kind) {
    // The model counts its periods in microseconds, so 50000 becomes 0.05 s.
    return with<double>([kind](QorModel& m) { return m.period(kind).count() / 1e6; });
  }
  // The next line that begins with `prefix`; others are skipped.
  std::string next(const std::string& prefix) {
    for (int i = 0; i < 50; ++i) {
      const auto line = client->readLine();
      if (!line) return "<none>";
      if (line->rfind(prefix, 0) == 0) return *line;
    }
    return "<none>";
  }
  std::unique_ptr<TcpEndpoint> endpoint;
  std::unique_ptr<TcpClient> client;
};

TEST(QorStream, ChannelLinesCarryTheSampleAtTheirSignalTime) {
  struct Case {
    const char* name;
    const char* variant;
    std::vector<std::string> setup;  // requests answered with their echo
    std::vector<int> wavelengths;    // of the channels sent
    int dFunction;
    bool extended;
  } cases[] = {
      {"series 18, four channels", "series18", {"#SFw20", "#WLwA254B280C230D320"}, {254, 280, 230, 320}, 0, true},
      {"series 18, D = A - B", "series18", {"#SFw20", "#ODw2"}, {254, 280, 230, 0}, 2, true},
      {"basic lines without sum", "series18", {"#SFw20", "#SRw0"}, {254, 280, 230, 320}, 0, false},
      {"older, two channels", "old", {"#SFw20", "#WLwA210B300"}, {210, 300}, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(Settings{{"variant", c.variant}});
    for (const auto& r : c.setup) ASSERT_EQ(sim.ask(r), r.substr(1, 3) + "\n") << r;
    // Taken before "#AXs" so that line j can be compared with the sample at t0 + j * period,
    // whatever the delay on the network.
    const double t0 = sim.nextSignal(Stream::Data);
    const double period = sim.periodSeconds(Stream::Data);
    EXPECT_DOUBLE_EQ(period, 0.05);
    // ask() is enough here because the echo comes ahead of the first channel line.
    ASSERT_EQ(sim.ask("#AXs"), "AXs\n");
    for (int j = 0; j < 3; ++j) {
      const double t = t0 + j * period;
      std::vector<double> expected;
      for (int nm : c.wavelengths) expected.push_back(mau(nm, t));
      // Channel D carries the difference in this mode, so the value computed from its placeholder
      // wavelength 0 is replaced.
      if (c.dFunction == 2) expected[3] = expected[0] - expected[1];
      checkChannels(sim.next(c.extended ? "AXs" : "ABs"), expected, c.extended);
    }
  }
}

TEST(QorStream, SpectrumLinesOfBothFormsAndTheStatusRecords) {
  struct Case {
    const char* name;
    Settings settings;
    std::vector<std::string> setup;
    const char* start;
    int first, last, step, width;
    bool synced, statusRecords;
  } cases[] = {
      {"series 18, compact items, the 610-item cap", {}, {"#SFw10"}, "#MSwS1A0I0Q2", 190, 800, 1, 3, false, true},
      {"series 18, a narrow window", {}, {"#SFw10", "#WSwX250Y350"}, "#MSwS1A0I0Q2", 250, 350, 1, 3, false, true},
      {"series 18, sync-numbered", {{"spectra", "SZs"}}, {"#SFw10", "#WSwX200Y400"}, "#MSwS1A0I0Q2", 200, 400, 1, 3,
       true, true},
      {"sync-numbered, padded items", {{"spectra", "SZs"}, {"spectrum-width", "5"}}, {"#SFw10", "#WSwX200Y260"},
       "#MSwS1A0I0Q2", 200, 260, 1, 5, true, true},
      {"older with spectra, step 3, hex items",
       {{"variant", "old"}, {"model", "S4"}, {"spectrum-step", "3"}, {"spectrum-width", "4"}},
       {"#SFw10", "#WSwX200Y400"}, "#SAs", 200, 400, 3, 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(c.settings);
    // The status period is a second by default; at 100 ms the records turn up between the spectra
    // without a long wait.
    sim.set("status-ms", "100");
    for (const auto& r : c.setup) ASSERT_EQ(sim.ask(r), r.substr(1, 3) + "\n") << r;
    const double t0 = sim.nextSignal(Stream::Spectrum);
    const double period = sim.periodSeconds(Stream::Spectrum);
    EXPECT_DOUBLE_EQ(period, 0.1);
    // Set before the start so that the first line already shows them. From 0xFFFE, three lines
    // read FFFE, FFFF and 0000, which takes the counter across its wrap.
    sim.with<int>([](QorModel& m) {
      m.setErrorMask(0x80000008);
      m.setSyncNumber(0xFFFE);
      return 0;
    });
    sim.client->send(std::string(c.start) + "\n");
    // "#SAs" starts its stream without an echo; waiting for one would throw away the spectra.
    if (std::string(c.start) != "#SAs") {
      ASSERT_EQ(sim.next("MSw"), "MSw\n");
    }
    long sync = -1;
    for (int j = 0; j < 3; ++j) {
      const double t = t0 + j * period;
      if (c.synced) {
        const long s = checkSZs(sim.next("SZs"), t, c.first, c.last, c.width);
        EXPECT_EQ(s, j == 0 ? 0xFFFE : (sync + 1) % 65536) << "sync numbers count lines and wrap";
        sync = s;
      } else {
        // The state expected while spectra are sent is 9, and the error word is the one set above.
        checkSAs(sim.next("SAs"), t, c.first, c.last, c.step, c.width, 9, 0x80000008);
      }
    }
    if (c.statusRecords) {
      const long page = checkSYs(sim.next("SYs"));
      // The eight page types follow one another and begin again after 7. The test starts from
      // whichever page comes first.
      for (long k = 1; k <= 2; ++k) EXPECT_EQ(checkSYs(sim.next("SYs")), (page + k) % 8) << "pages in turn";
    } else {
      // 300 ms is three status periods as set above, long enough for a record to show if the older
      // instrument sent any.
      EXPECT_EQ(sim.client->readFor(300ms).find("SYs"), std::string::npos)
          << "no status records beside the older instrument's spectra";
    }
  }
}

// Channel lines follow the sample rate, with the period cut to whole microseconds (3 Hz gives
// 333333). "SAs" spectra never go slower than 200 ms here, while "SZs" ones do follow 2 Hz to 500
// ms. Status records keep to one second even at 20 Hz.
TEST(QorStream, RatesFollowTheSampleRate) {
  struct Case {
    const char* settings;
    int sampleRate;
    Stream kind;
    long periodUs;
  } cases[] = {
      {"series18", 10, Stream::Data, 100000},  {"series18", 1, Stream::Data, 1000000},
      {"series18", 3, Stream::Data, 333333},   {"series18", 1, Stream::Spectrum, 200000},
      {"series18", 2, Stream::Spectrum, 200000}, {"series18", 20, Stream::Spectrum, 50000},
      {"SZs", 2, Stream::Spectrum, 500000},    {"series18", 20, Stream::Status, 1000000},
  };
  for (const auto& c : cases) {
    QorModel m;
    if (std::string(c.settings) == "SZs") m.setOption("spectra", "SZs");
    char request[16];
    // The rate needs two digits on the wire: 3 has to go out as "03", or the model refuses it.
    std::snprintf(request, sizeof request, "#SFw%02d", c.sampleRate);
    ASSERT_EQ(m.answer(request), "SFw");
    EXPECT_EQ(m.period(c.kind).count(), c.periodUs) << c.settings << " at " << c.sampleRate << " Hz";
  }

  // On the wire: channel lines at 20 Hz, counted over a second; stopped, none follow.
  Sim sim;
  ASSERT_EQ(sim.ask("#SFw20"), "SFw\n");
  ASSERT_EQ(sim.ask("#AXs"), "AXs\n");
  // The first line is thrown away so that the second being timed starts with the stream already
  // running.
  ASSERT_NE(sim.next("AXs"), "<none>");
  const auto start = std::chrono::steady_clock::now();
  int lines = 0;
  while (std::chrono::steady_clock::now() - start < 1000ms)
    if (sim.next("AXs") != "<none>") ++lines;
  EXPECT_NEAR(lines, 20, 2);
  sim.client->send("#ABu\n");
  // Reads off the echo of "#ABu" and lines that were already under way. The next read must then
  // stay empty, where a running stream would bring about six lines in 300 ms.
  sim.client->readFor(100ms);
  EXPECT_EQ(sim.client->readFor(300ms), "") << "the stream stopped";
}

TEST(QorScans, BothKindsByTheirLayout) {
  // Reply: echo, X first, Y last (3 hex), Z width, ":" items ":" sum24, ten
  // characters, LF 17 after the second ":".
  auto read = [](const std::string& reply, int width, const std::function<void(long index, long v)>& item) {
    // answer() leaves out the line feed, so it is added back to check the layout as it is on the
    // wire.
    const std::string line = reply + "\n";
    expectLetters(line, {{3, 'X'}, {7, 'Y'}, {11, 'Z'}, {13, ':'}});
    EXPECT_EQ(hexAt(line, 12, 1), width);
    const long s = hexAt(line, 4, 3), e = hexAt(line, 8, 3);
    const std::size_t l = static_cast<std::size_t>((e - s + 1) * width);
    // 14 header characters, the items, then colon, six sum digits, ten further characters and the
    // line feed: l + 32. For 200 to 400 with width 4, l is 804.
    ASSERT_EQ(line.size(), l + 32);
    EXPECT_EQ(line[14 + l], ':');
    EXPECT_EQ(hexAt(line, 15 + l, 6), byteSum(line.substr(14, l)) % (1 << 24));
    EXPECT_EQ(line[14 + l + 17], '\n');
    for (long i = 0; i <= e - s; ++i) item(s + i, hexAt(line, 14 + static_cast<std::size_t>(i * width), width));
  };
  QorModel m;
  ASSERT_EQ(m.answer("#WSwX200Y400"), "WSw");
  // Scans are taken at one fixed signal time, so expected values need no clock.
  const double t = qor::kScanSeconds;
  long points = 0;
  const std::string intensity = m.answer("#SIr");
  ASSERT_EQ(intensity.substr(0, 3), "SIr");
  read(intensity, 4, [&](long nm, long v) {
    ++points;
    EXPECT_EQ(v >> 15, 0) << "status";
    // Transmission in hundredths of a percent: no absorbance gives 10000, and 1000 mAU gives 1000.
    EXPECT_EQ(v & 0x7FFF, std::lround(100.0 * std::pow(10.0, -mau(nm, t) / 1000.0) * 100)) << nm;
  });
  EXPECT_EQ(points, 201);
  read(m.answer("#SAr"), 6, [&](long nm, long v) {
    EXPECT_EQ((v >> 21) & 1, 0) << "sign";
    EXPECT_EQ(v >> 22, 0) << "status";
    // Six digits are 24 bits: the magnitude in steps of 0.01 mAU takes bits 0 to 20, the sign bit
    // 21, and the status the two above.
    EXPECT_EQ(v & 0x1FFFFF, units(mau(nm, t), 0.01)) << nm;
  });
  // CCD: pixels over the instrument's range; the pixel offset in 1/8 pixel
  // and the pixels per nm in 1/10000 map pixel p to (p - offset) / q + 253.7.
  const double p = std::stol(m.answer("#PPr").substr(3)) * 0.125;
  const double q = std::stol(m.answer("#QQr").substr(3)) / 10000.0;
  EXPECT_DOUBLE_EQ(p, 25.0);
  EXPECT_DOUBLE_EQ(q, 0.3);
  long firstPixel = -1;
  // In this scan X and Y are pixel numbers, not nanometres, so the reader's index has to be
  // converted before the sample can be looked up.
  read(m.answer("#SPr"), 4, [&](long pixel, long v) {
    if (firstPixel < 0) firstPixel = pixel;
    const double nm = (pixel - p) / q + 253.7;
    EXPECT_GE(nm, 190.0);
    EXPECT_LE(nm, 800.0);
    EXPECT_EQ(v, std::lround(100.0 + 4000.0 * std::pow(10.0, -mau(nm, t) / 1000.0))) << pixel;
  });
  // With offset 25 and 0.3 pixels per nm, pixel 6 lies at 190.4 nm and pixel 5 at 187.0, below the
  // range, so the scan begins at 6.
  EXPECT_EQ(firstPixel, 6);

  QorModel old(qor::olderTwoChannel());
  EXPECT_EQ(old.answer("#PPr"), "PPrERR");
  // The older instrument states the same optics in other units: 102 gives (102 - 2) * 0.25 = 25,
  // and 12000 / 40000 gives 0.3.
  EXPECT_DOUBLE_EQ((std::stol(old.answer("#PHr").substr(3)) - 2) * 0.25, 25.0);
  EXPECT_DOUBLE_EQ(std::stol(old.answer("#QWr").substr(3)) / 40000.0, 0.3);
  // With the lamp off, all three scans must be refused.
  ASSERT_EQ(old.answer("#LPwF"), "LPw");
  for (const char* scan : {"#SIr", "#SAr", "#SPr"}) EXPECT_EQ(old.answer(scan), std::string(scan + 1) + "ERR");
}

TEST(QorSim, AutozeroKeepsTheInstrumentBusy) {
  QorModel m;
  m.setOption("autozero-ms", "1000");
  m.setOption("scan-exit-autozero", "1");
  const auto t0 = Clock::now();
  struct Step {
    int atMs;
    const char* request;
    const char* answer;
    int state;  // after the step
  } steps[] = {
      {0, "#ZRw", "ZRwT", 3},      {500, "#ZRw", "ZRwF", 3},  // busy
      {1001, "#ZRw", "ZRwT", 3},   {2100, "#SFr", "SFr10", 2},
      {2100, "#MFwT", "MFw", 2},   {2100, "#EMw", "EMwT", 2}, {2100, "#GMw", "GMwT", 2},
      {2200, "#ZRw", "ZRwF", 2},   // in scan mode
      {2300, "#MFwF", "MFw", 3},   // back from scan mode it zeroes itself
      {2400, "#ZRw", "ZRwF", 3},   {3400, "#ZRw", "ZRwT", 3},
  };
  // The time is handed to answer(), so the steps cover 3.4 s without waiting. State 3 is zeroing
  // and 2 is ready: the run begun at 1001 ends at 2001, and the one begun on leaving scan mode at
  // 2300 ends at 3300, so 2400 is refused and 3400 accepted.
  for (const auto& s : steps) {
    EXPECT_EQ(m.answer(s.request, t0 + std::chrono::milliseconds(s.atMs)), s.answer) << s.request << " at " << s.atMs;
    EXPECT_EQ(m.state(), s.state) << s.request << " at " << s.atMs;
  }
  // Counts the accepted requests at 0, 1001 and 3400; the zeroing that the instrument began itself
  // at 2300 is not included.
  EXPECT_EQ(m.autozeros(), 3);

  QorModel plain;  // by default it leaves scan mode ready for the host's autozero
  for (const char* r : {"#MFwT", "#EMw", "#GMw", "#MFwF"}) ASSERT_NE(plain.answer(r).substr(3), "ERR") << r;
  EXPECT_EQ(plain.answer("#ZRw"), "ZRwT");
}

TEST(QorSim, ValueTableWithTheErrorHistory) {
  // Items "<memory><group>_<label>:<value>" joined by ";".
  auto items = [](const std::string& reply) {
    std::map<std::string, std::string> out;
    EXPECT_EQ(reply.substr(0, 3), "CRr");
    std::size_t at = 3;
    while (at <= reply.size()) {
      // The last item has no ";" after it, so a failed search is cut to the end of the reply; `at`
      // then passes the size and ends the loop.
      const std::size_t end = std::min(reply.find(';', at), reply.size());
      const std::string item = reply.substr(at, end - at);
      EXPECT_NE(std::string("CFR").find(item[0]), std::string::npos) << item;
      EXPECT_NE(std::string("GFPCLIMS").find(item[1]), std::string::npos) << item;
      EXPECT_EQ(item[2], '_') << item;
      const std::size_t colon = item.find(':');
      EXPECT_NE(colon, std::string::npos) << item;
      // Drops the two letters and "_" before the label. The value is everything after the first
      // colon, so it may hold colons of its own.
      out[item.substr(3, colon - 3)] = item.substr(colon + 1);
      at = end + 1;
    }
    return out;
  };
  QorModel m;
  EXPECT_EQ(items(m.answer("#CRr"))["ERRORS_LOG"], "") << "no errors yet";
  m.setState(2);
  m.setOption("errors", "200000000000000");  // bit 57, as a command line sets it
  // This bit adds to the mask and makes a second entry. Clearing bit 57 afterwards makes none.
  m.setErrorBit(44, true);
  m.setErrorBit(57, false);
  const auto table = items(m.answer("#CRr"));
  EXPECT_EQ(table.at("Serial"), "18-0042");
  EXPECT_EQ(table.at("Firmware"), "1.05");
  const std::string log = table.at("ERRORS_LOG");
  ASSERT_EQ(log.size(), 66u) << "two entries: the raised bits, not the cleared one";
  for (int e = 0; e < 2; ++e) {
    const std::string entry = log.substr(33 * e, 33);
    EXPECT_EQ(entry[0], 'x');
    EXPECT_EQ(hexAt(entry, 9, 2), 2) << "previous state";
    EXPECT_EQ(hexAt(entry, 11, 2), 2) << "state";
    std::uint64_t mask = 0;
    // The mask is eight digit pairs from position 17, lowest byte first, and ends the 33-character
    // entry.
    for (int b = 0; b < 8; ++b) mask |= static_cast<std::uint64_t>(hexAt(entry, 17 + 2 * b, 2)) << (8 * b);
    // An entry holds the whole mask at that moment, not just the new bit, so the second one shows
    // bits 57 and 44 together.
    EXPECT_EQ(mask, e == 0 ? 1ull << 57 : (1ull << 57) | (1ull << 44));
  }

  QorModel old(qor::olderTwoChannel());
  old.setOption("errors", "800008");
  const std::string history = items(old.answer("#CRr")).at("ERRORS_HISTORY");
  EXPECT_EQ(history, "x0208008000") << "state, then the error word lowest byte first";
}

constexpr std::size_t kLine = 3 + 40 + 5 + 1;  // an "AXs" line of four channels

TEST(QorStream, Faults) {
  struct Case {
    const char* name;
    const char* plan;            // set once the stream runs
    const char* setting;         // KEY=VALUE before the stream starts
    std::function<void(Sim&)> check;
  } cases[] = {
      {"refusal: the instrument-error switch refuses the lines", "error", "",
       [](Sim& sim) {
         // Good lines sent before the switch took hold are skipped here; from the first refusal
         // on, the next two lines must be refusals as well.
         EXPECT_EQ(sim.next("AXsERR"), "AXsERR\n");
         for (int i = 0; i < 2; ++i) EXPECT_EQ(sim.client->readLine(), "AXsERR\n");
       }},
      {"over-long lines ahead of the lines", "", "overlong=3000",
       [](Sim& sim) {
         // Built in place: GCC 12 misreads `std::string(n, c) + "\n"` as an overflow (-Warray-bounds).
         std::string overlong(3001, 'x');
         overlong.back() = '\n';
         // The filler comes before each line and not just the first, so the pair is checked twice.
         for (int i = 0; i < 2; ++i) {
           EXPECT_EQ(sim.client->readLine(), overlong);
           EXPECT_EQ(sim.client->readLine().value_or("").substr(0, 4), "AXsA");
         }
       }},
      {"truncated: half a line runs into the next", "truncate,times=1", "",
       [](Sim& sim) {
         // Half of a 49-character line is 24 and it has no line feed, so the next line joins it:
         // 24 + 49 = 73 characters in a single read.
         const std::string merged = sim.client->readLine().value_or("");
         EXPECT_EQ(merged.size(), kLine / 2 + kLine) << merged;
         // The search starts at 3 to pass the first line's own "AXs"; the next one must stand
         // where the cut was made.
         EXPECT_EQ(merged.find("AXs", 3), kLine / 2);
       }},
      {"bad checksum", "bad-crc,times=1", "",
       [](Sim& sim) {
         const std::string line = sim.client->readLine().value_or("");
         ASSERT_EQ(line.size(), kLine);
         // The sum digits start at 3 + 40 + 1 = 44. They are still valid hex, but no longer match
         // the items.
         EXPECT_NE(hexAt(line, 44, 4), byteSum(line.substr(3, 40)) % 65536);
       }},
      {"garbage ahead of a line", "garbage=8,times=1,seed=3", "",
       [](Sim& sim) {
         const std::string bytes = sim.client->readFor(300ms);
         EXPECT_EQ(bytes.find("AXsA"), 8u) << "the garbage, then the line";
       }},
      {"delay past the host's 400 ms", "delay=700", "",
       [](Sim& sim) {
         EXPECT_FALSE(sim.client->readLine(500ms)) << "nothing within the time-out";
         EXPECT_EQ(sim.client->readLine(1000ms).value_or("").substr(0, 3), "AXs");
       }},
      {"drop: the link goes down", "drop-after=3", "",
       [](Sim& sim) {
         // The echo already read and these two lines make the three that the plan lets through
         // before the link closes.
         EXPECT_EQ(sim.client->readLine().value_or("").substr(0, 3), "AXs");
         EXPECT_EQ(sim.client->readLine().value_or("").substr(0, 3), "AXs");
         EXPECT_TRUE(sim.client->waitClosed());
       }},
      {"stall: silent until the stream is started again", "", "stall-after=3",
       [](Sim& sim) {
         for (int i = 0; i < 3; ++i) EXPECT_EQ(sim.client->readLine().value_or("").substr(0, 3), "AXs");
         EXPECT_EQ(sim.client->readFor(400ms), "") << "stalled, though the stream is on";
         // The model still regards the stream as on, so a host cannot learn of the stall from its
         // state, only from the silence.
         EXPECT_TRUE(sim.with<bool>([](QorModel& m) { return m.dataStream(); }));
         // Starting again while the stream is on brings three more lines and then silence: the
         // count begins anew, and the echo is not part of it.
         EXPECT_EQ(sim.ask("#AXs"), "AXs\n");
         for (int i = 0; i < 3; ++i) EXPECT_EQ(sim.client->readLine().value_or("").substr(0, 3), "AXs");
         EXPECT_EQ(sim.client->readFor(300ms), "");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim;
    if (*c.setting) {
      const std::string kv = c.setting;
      // Splits at the first "=", so "overlong=3000" sets the key "overlong" to "3000".
      sim.set(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
    // askPast() rather than ask(), because the over-long setting is already active and puts filler
    // ahead of echoes too.
    ASSERT_EQ(sim.askPast("#SFw20"), "SFw\n");
    // Frame faults count from the plan: the start's echo is left alone, the
    // lines after it are hit. The error switch would refuse the start itself.
    const std::string plan = c.plan;
    if (plan != "error" && !plan.empty()) sim.endpoint->faults().set(parseFaultPlan(plan + ",skip=1"));
    ASSERT_EQ(sim.askPast("#AXs"), "AXs\n");
    if (plan == "error") sim.endpoint->faults().set(parseFaultPlan(plan));
    c.check(sim);
  }
}

}  // namespace
}  // namespace kvo::sim
