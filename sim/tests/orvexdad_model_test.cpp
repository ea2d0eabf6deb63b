// The OrvexDAD simulator's answers: the command set with its refusals and
// timed states, both models' ranges, the error word in the status and the
// report, the sample encoding, the scans read back by their layout, and the
// settings.
#include "kvo/sim/orvexdad_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "ascii_line_host.h"
#include "kvo/sim/tavra_signals.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

TEST(OrvexDadSim, AnswersTheCommandSetWithItsTimedStates) {
  OrvexDadModel m;
  // Each request is given its own time, counted from this instant, so the timed states are reached
  // without sleeping.
  const auto t0 = Clock::now();
  // The rows run in order on one model, and each starts from the state the earlier ones left.
  // Their times must not go down, and a row put in between can change the answers after it.
  struct Case {
    int atMs;
    const char* request;
    const char* answer;
  } cases[] = {
      {0, "#DTr", "DTrULMARDAD"},
      {0, "#MDr", "MDrH"},
      {0, "#SNr", "SNrODA-1187"},
      {0, "#SWr", "SWr0121"},
      {0, "#LLr", "LLrL00H012345"},
      {0, "#STr", "STr0200000000"},  // lamp ready, stream off
      {0, "#WSwX250Y350", "WSw"},
      {0, "#WSwX199Y350", "WSwERR"},  // below the range
      {0, "#WSwX300Y801", "WSwERR"},  // beyond model H
      {0, "#WSwX350Y250", "WSwERR"},
      {0, "#WSwX25Y350", "WSwERR"},   // three digits each
      {0, "#WSwx250y350", "WSwERR"},
      {0, "#HFw04", "HFw"},
      {0, "#HFw00", "HFwERR"},
      {0, "#HFw16", "HFwERR"},        // one hex digit on the stream line
      {0, "#HFw4", "HFwERR"},
      {0, "#SAs", "SAs"},
      {0, "#STr", "STr0900000000"},   // measuring
      {0, "#ZRw", "ZRwT"},
      {100, "#STr", "STr0300000000"},
      {100, "#ZRw", "ZRwF"},          // one runs
      {100, "#SAr", "SArERR"},
      {501, "#STr", "STr0900000000"},
      {501, "#SAu", "SAu"},
      {501, "#STr", "STr0200000000"},
      {600, "#LPwF", "LPw"},
      {600, "#STr", "STr0000000000"},
      {600, "#ZRw", "ZRwF"},
      {600, "#SIr", "SIrERR"},
      {700, "#LPwT", "LPw"},
      {700, "#STr", "STr0100000000"},  // warming up
      {1600, "#ZRw", "ZRwF"},
      {1701, "#STr", "STr0200000000"},
      {1701, "#LPwT", "LPw"},          // lit already: no second warm-up
      {1701, "#STr", "STr0200000000"},
      {1701, "#LPwX", "LPwERR"},
      {1701, "#ZRwT", "ZRwERR"},
      {1701, "#DTrX", "DTrERR"},
      {1701, "#SAs1", "SAsERR"},
      {1701, "#DTw", "???ERR"},
      {1701, "#XYr", "???ERR"},
      {1701, "#", "???ERR"},
      {1701, "garbage", "???ERR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m.answer(c.request, t0 + std::chrono::milliseconds(c.atMs)), c.answer) << c.request << " at " << c.atMs;
  // Still the values of the one accepted request: the refused ones after it changed nothing. The
  // same holds for the step of 4.
  EXPECT_EQ(m.window(), std::make_pair(250, 350));
  EXPECT_EQ(m.step(), 4);
  // Only the first autozero was accepted. Those asked for while it ran or while the lamp was off
  // or warming up do not count.
  EXPECT_EQ(m.autozeros(), 1);
  EXPECT_FALSE(m.streaming());
}

TEST(OrvexDadSim, ModelLetterSetsTheRange) {
  struct Case {
    const char* model;
    const char* widest;
    const char* beyond;
  } cases[] = {{"H", "#WSwX200Y800", "#WSwX200Y801"}, {"I", "#WSwX200Y400", "#WSwX200Y401"}};
  // The upper limit itself is allowed and one nanometre more is not.
  for (const auto& c : cases) {
    OrvexDadModel m;
    m.setOption("model", c.model);
    EXPECT_EQ(m.answer("#MDr"), std::string("MDr") + c.model);
    // Has to come before the window requests below, which change what it checks.
    EXPECT_EQ(m.window(), orvexdad::wavelengthRange(c.model[0])) << "the window starts as the whole range";
    EXPECT_EQ(m.answer(c.widest), "WSw") << c.model;
    EXPECT_EQ(m.answer(c.beyond), "WSwERR") << c.model;
  }
}

TEST(OrvexDadSim, StatusAndReportCarryTheErrorWord) {
  OrvexDadModel m;
  // Sets the whole word from hex digits, and the next setting adds a single bit by its number:
  // 80000201 with bit 25 becomes 82000201. The status sends that as 01 02 00 82, while the report
  // prints it in the usual order.
  m.setOption("errors", "80000201");
  m.setOption("error", "25");
  EXPECT_EQ(m.answer("#STr"), "STr0201020082") << "state, then the error word lowest byte first";
  auto items = testing::reportItems(m.answer("#CRr"));
  EXPECT_EQ(items["Type"], "ULMARDAD");
  EXPECT_EQ(items["Serial"], "ODA-1187");
  // The same values as in the short answers, but with a decimal point: 0121 is shown as 1.21, and
  // 012345 lamp hours as 123.45.
  EXPECT_EQ(items["Firmware"], "1.21");
  EXPECT_EQ(items["Lamp hours"], "123.45");
  EXPECT_EQ(items["State"], "2");
  EXPECT_EQ(items["Errors"], "82000201");
  EXPECT_EQ(items["Range"], "200-800 nm");
  // Clearing bits 31 and 0 turns 82000201 into 02000200 and leaves the others set, bit 25 among
  // them.
  m.setErrorBit(31, false);
  m.setErrorBit(0, false);
  EXPECT_EQ(m.answer("#STr"), "STr0200020002");
  EXPECT_EQ(testing::reportItems(m.answer("#CRr"))["Errors"], "02000200");
}

TEST(OrvexDadSim, SampleWords) {
  // The low 13 bits hold the rounded size, 0x2000 is the sign, and the two bits above it are the
  // flags. So -100 is 0x2000 + 0x64, and -0.4 rounds to a plain zero without a sign. 8191.6 rounds
  // to 8192, one more than fits, and gives 0x4000 + 0x1FFF.
  struct Case {
    double mau;
    std::uint16_t word;
  } cases[] = {
      {100.0, 0x0064}, {-100.0, 0x2064}, {0.4, 0x0000}, {-0.4, 0x0000}, {8191.0, 0x1FFF},
      {8191.6, 0x5FFF},   // over range: flag 1, the value at the limit
      {-9000.0, 0xBFFF},  // under range: flag 2, sign, the limit
  };
  for (const auto& c : cases) EXPECT_EQ(orvexdad::sampleWord(c.mau), c.word) << c.mau;
}

// Reads a field of fixed width as hex. The check only reports a field that runs past the end;
// parsing still goes on with what is there.
long hexField(const std::string& s, std::size_t pos, std::size_t width) {
  EXPECT_LE(pos + width, s.size());
  return std::stol(s.substr(pos, width), nullptr, 16);
}

TEST(OrvexDadSim, ScansByTheirLayout) {
  // "SAr"/"SIr" X first Y last (3 hex) Z width ":" one point per nm ":" sum24, state and three error bytes.
  auto read = [](const std::string& reply, int width, int first, int last,
                 const std::function<void(int, long)>& point) {
    // Makes sure the fixed positions below exist. A failed `ASSERT` leaves only this lambda, not
    // the test, so the caller also counts the points.
    ASSERT_GE(reply.size(), 14u);
    for (const auto& [at, c] :
         std::initializer_list<std::pair<std::size_t, char>>{{3, 'X'}, {7, 'Y'}, {11, 'Z'}, {13, ':'}})
      EXPECT_EQ(reply[at], c) << at;
    EXPECT_EQ(hexField(reply, 4, 3), first);
    EXPECT_EQ(hexField(reply, 8, 3), last);
    EXPECT_EQ(hexField(reply, 12, 1), width);
    const std::size_t l = static_cast<std::size_t>((last - first + 1) * width);
    // 14 characters of header, the points, a colon, 6 digits of sum and 8 of state and errors make
    // l + 29. For 220 to 300 nm at width 6 that is 81 * 6 + 29 = 515.
    ASSERT_EQ(reply.size(), l + 29) << "as long as a host requires, no longer";
    EXPECT_EQ(reply[14 + l], ':');
    // The sum runs over the character codes of the points as sent, not over their values, and
    // leaves out both colons.
    long sum = 0;
    for (std::size_t i = 14; i < 14 + l; ++i) sum += static_cast<unsigned char>(reply[i]);
    EXPECT_EQ(hexField(reply, 15 + l, 6), sum % (1 << 24));
    EXPECT_EQ(reply.substr(21 + l), "02000800") << "state 2, error bit 11";
    for (int i = 0; i <= last - first; ++i)
      point(first + i, hexField(reply, 14 + static_cast<std::size_t>(i * width), static_cast<std::size_t>(width)));
  };
  OrvexDadModel m;
  m.setErrorBit(11, true);
  ASSERT_EQ(m.answer("#WSwX220Y300"), "WSw");
  // The expected absorbance in mAU, taken from the signal function at the same fixed scan time, so
  // the comparison does not depend on when the test runs.
  auto mau = [](int nm) { return 1000.0 * tavra::absorbanceAu(nm, orvexdad::kScanSeconds); };
  int points = 0;
  // Six hex digits are 24 bits: the size in hundredths of a mAU in the low 21, the sign in bit 21
  // and the flags above. Shifting by 21 therefore checks the sign and both flags at once. 812.34
  // mAU is sent as 81234.
  read(m.answer("#SAr"), 6, 220, 300, [&](int nm, long w) {
    ++points;
    EXPECT_EQ(w >> 21, mau(nm) < 0 ? 1 : 0) << "sign, flags clear";
    EXPECT_EQ(w & 0x1FFFFF, std::lround(std::fabs(mau(nm)) * 100)) << nm;
  });
  // 220 to 300 with both ends counted. A lambda that gave up early would leave this at 0.
  EXPECT_EQ(points, 81);
  // Four digits are 16 bits with the flag on top. The value is the percentage of light let
  // through, in hundredths: 0 mAU gives 10000 and 1000 mAU gives 1000.
  read(m.answer("#SIr"), 4, 220, 300, [&](int nm, long w) {
    EXPECT_EQ(w >> 15, 0) << "flag";
    EXPECT_EQ(w, std::lround(100.0 * std::pow(10.0, -mau(nm) / 1000.0) * 100)) << nm;
  });
  // Guards the test itself: a flat signal near zero would let the point checks pass without saying
  // much.
  EXPECT_GT(mau(254), 800.0) << "the scan meets the first compound at its apex";
}

TEST(OrvexDadSim, RefusesBadSettings) {
  OrvexDadModel m;
  // Some of these miss by one step: bit 32 lies just past a 32-bit word, and nine hex digits are
  // too many for it.
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"model", "HI"}, {"model", ""}, {"errors", "xyz"}, {"errors", "1FFFFFFFF"}, {"errors", ""},
           {"error", "32"}, {"error-bytes", "5"}, {"lamp", "dim"}, {"overlong", "4096"}, {"firmware", "12345"},
           {"inputs", "4"}, {"colour", "red"}}) {
    EXPECT_THROW(m.setOption(key, value), std::invalid_argument) << key << "=" << value;
  }
  // The same model goes on after all the refusals and still takes good values.
  m.setOption("lamp", "off");
  m.setOption("firmware", "0203");
  EXPECT_EQ(m.answer("#STr"), "STr0000000000");
  EXPECT_EQ(m.answer("#SWr"), "SWr0203");
}

}  // namespace
}  // namespace kvo::sim
