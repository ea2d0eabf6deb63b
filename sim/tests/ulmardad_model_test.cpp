// The UlmarDAD simulator's answers, against lines worked out by hand from the
// instrument's line formats: identification and the model table, every
// command with its refusals and timed states, the D-channel variants, the
// error word, the stream items, the scans read back by their layout and sum,
// the autozero's zero, the action log and the settings.
#include "kvo/sim/ulmardad_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include "ascii_line_host.h"
#include "kvo/sim/tavra_signals.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

// Defaults first: the untouched model must give these strings whole, echo included. The second
// model shows that display-name feeds the #XNr answer and type feeds the #DTr answer.
TEST(UlmarDadSim, IdentifiesItself) {
  UlmarDadModel m;
  const std::pair<const char*, const char*> cases[] = {
      {"#DTr", "DTrULMARDAD"}, {"#MDr", "MDrA"},
      {"#SNr", "SNrUD-2041"},  {"#SWr", "SWr0115"},         // hex 0115: firmware 1.15
      {"#XSr", "XSr123"},      {"#LLr", "LLrL00H123456"},   // "L" at 3, "H" at 6, 1234.56 h from 7
      {"#XNr", "XNrULMARDAD"}, {"#ODr", "ODr0"},            // D-channel functions present
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(m.answer(request), reply) << request;

  UlmarDadModel sendo;
  sendo.setOption("display-name", "SENDODAD");
  sendo.setOption("type", "T-913");
  EXPECT_EQ(sendo.answer("#XNr"), "XNrSENDODAD");
  EXPECT_EQ(sendo.answer("#DTr"), "DTrT-913");
}

TEST(UlmarDadSim, ModelLetterFixesChannelsRangeAndBaud) {
  struct Case {
    const char* model;
    const char* type;
    const char* range;        // "#WRr"
    const char* wavelengths;  // "#WLr": one item per channel
    std::uint32_t baud;
  } cases[] = {
      {"A", "ULMARDAD", "WRrL200U400", "WLrA254B280C230D320", 38400},
      {"B", "ULMARDAD", "WRrL200U400", "WLrA254", 38400},
      {"C", "ULMARDAD", "WRrL200U620", "WLrA254B280C230D320", 38400},
      {"D", "ULMARDAD", "WRrL200U400", "WLrA254B280", 19200},
      {"E", "ULMARDAD", "WRrL200U840", "WLrA254B280C230D320", 38400},
      {"F", "ULMARDAD", "WRrL200U840", "WLrA254B280", 19200},
      {"G", "ULMARDAD", "WRrL200U400", "WLrA254B280C230D320", 38400},  // no model G: as A
      {"H", "ULMARDAD", "WRrL200U840", "WLrA254B280C230D320", 57600},
      {"I", "ULMARDAD", "WRrL200U400", "WLrA254B280C230D320", 57600},
      {"1", "QOR500", "WRrL200U500", "WLrA254", 57600},  // the longest nm from the type's last three characters
      {"2", "QORDAD600", "WRrL200U600", "WLrA254B280", 57600},
      {"4", "QORDAD800", "WRrL200U800", "WLrA254B280C230D320", 57600},
      {"S", "QORDAD800", "WRrL200U800", "WLrA254B280C230D320", 57600},
  };
  for (const auto& c : cases) {
    UlmarDadModel m;
    m.setOption("type", c.type);
    m.setOption("model", c.model);
    EXPECT_EQ(m.answer("#MDr"), std::string("MDr") + c.model);
    EXPECT_EQ(m.answer("#WRr"), c.range) << c.model;
    EXPECT_EQ(m.answer("#WLr"), c.wavelengths) << c.model;
    EXPECT_EQ(m.info().baud, c.baud) << c.model;
    // Character 8 of a range answer is where the upper limit starts: "WRrL200U400" gives "400", so
    // the window expected is "WSrX200Y400". The lower limit can stand in the text because it is
    // 200 in each row.
    EXPECT_EQ(m.answer("#WSr"), std::string("WSrX200Y") + std::string(c.range).substr(8)) << "the window is the range";
  }
}

// One model takes the rows in order, so a row depends on the writes and times of those before it:
// a new row must keep the times from running backwards and must leave the state that later rows
// read. In the #STr answer the first two digits are the state (00 dark, 01 warming up, 02 ready,
// 03 autozero), the other eight the error word.
TEST(UlmarDadSim, AnswersTheCommandSetWithItsTimedStates) {
  UlmarDadModel m;
  const auto t0 = Clock::now();
  struct Case {
    // Offset from t0 handed to the model as its clock, so warm-up and autozero pass without
    // waiting. The lamp lit at 100 ms is still not ready at 1000 and is ready at 1101; the
    // autozero begun at 1101 still runs at 1300 and is over at 1602.
    int atMs;
    const char* request;
    const char* answer;
  } cases[] = {
      {0, "#STr", "STr0200000000"},  // lamp on, no error
      // Writes are acknowledged with the whole request; reads give the field as written.
      {0, "#SFw05", "SFw05"}, {0, "#SFr", "SFr05"}, {0, "#SFw20", "SFw20"}, {0, "#SFr", "SFr20"},
      {0, "#SFw5", "SFwERR"}, {0, "#SFw03", "SFwERR"}, {0, "#SFw40", "SFwERR"},
      {0, "#TCw6", "TCw6"}, {0, "#TCr", "TCr6"}, {0, "#TCw7", "TCwERR"}, {0, "#TCw06", "TCwERR"},
      {0, "#HFw15", "HFw15"}, {0, "#HFr", "HFr15"}, {0, "#HFw16", "HFwERR"}, {0, "#HFw4", "HFwERR"},
      {0, "#WLwA250B260C270D280", "WLwA250B260C270D280"}, {0, "#WLr", "WLrA250B260C270D280"},
      {0, "#WLwA250B260C270", "WLwERR"},           // a four-channel model takes four items
      {0, "#WLwA199B260C270D280", "WLwERR"},       // below the range
      {0, "#WLwA250B260C270D401", "WLwERR"},       // beyond model A
      {0, "#WLwB250A260C270D280", "WLwERR"},       // letters in channel order
      {0, "#WLr", "WLrA250B260C270D280"},          // refusals changed nothing
      {0, "#ODw3", "ODw3"}, {0, "#ODr", "ODr3"}, {0, "#ODw9", "ODwERR"},
      {0, "#OTw00250", "OTw00250"}, {0, "#OTr", "OTr00250"},  // 2.5 mAU in hundredths
      {0, "#OTw99999", "OTw99999"}, {0, "#OTw00049", "OTwERR"}, {0, "#OTw250", "OTwERR"},
      {0, "#WSwX250Y350", "WSwX250Y350"}, {0, "#WSr", "WSrX250Y350"},
      {0, "#WSwX350Y250", "WSwERR"}, {0, "#WSwX199Y350", "WSwERR"}, {0, "#WSwX25Y350", "WSwERR"},
      {0, "#LPr", "LPrT"},
      {0, "#LPwF", "LPwF"}, {0, "#STr", "STr0000000000"}, {0, "#LPr", "LPrF"},
      {0, "#ZRw", "ZRwF"}, {0, "#ITr", "ITrERR"}, {0, "#SAr", "SArERR"}, {0, "#SIr", "SIrERR"},
      {0, "#ABs", ""},                             // the stream start has no answer; dark, it starts nothing
      {100, "#LPwT", "LPwT"}, {100, "#STr", "STr0100000000"},  // warming up
      {1000, "#ZRw", "ZRwF"},
      {1101, "#STr", "STr0200000000"}, {1101, "#LPwT", "LPwT"}, {1101, "#STr", "STr0200000000"},
      {1101, "#ZRw", "ZRwT"}, {1101, "#STr", "STr0300000000"},  // autozero
      {1300, "#ZRw", "ZRwF"},                      // one runs
      {1602, "#STr", "STr0200000000"},
      {1602, "#ABs", ""}, {1602, "#ABu", "ABu"},
      {1602, "#LPwX", "LPwERR"}, {1602, "#ZRwT", "ZRwERR"}, {1602, "#DTrX", "DTrERR"},
      {1602, "#ABs1", "ABsERR"}, {1602, "#DTw", "???ERR"}, {1602, "#XYr", "???ERR"},
      {1602, "#", "???ERR"}, {1602, "garbage", "???ERR"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m.answer(c.request, t0 + std::chrono::milliseconds(c.atMs)), c.answer) << c.request << " at " << c.atMs;
  // The last accepted write counts: 20 came from "#SFw20", and the refused 5, 03 and 40 after it
  // left it alone. The window below is likewise the one from before the three refused #WSw.
  EXPECT_EQ(m.rate(), 20);
  EXPECT_EQ(m.window(), std::make_pair(250, 350));
  // Of the four well-formed #ZRw, those in the dark, during the warm-up and during a running
  // autozero answered F and must not be counted.
  EXPECT_EQ(m.autozeros(), 1);
  // The "#ABu" stopped the stream, and the malformed "#ABs1" after it must not start one.
  EXPECT_FALSE(m.streaming());
}

TEST(UlmarDadSim, WavelengthsFollowTheChannelCountAndFixedInstrumentsRefuseThem) {
  UlmarDadModel two;
  two.setOption("model", "D");
  EXPECT_EQ(two.answer("#WLwA300B310"), "WLwA300B310");
  // Four items are as wrong for two channels as three are for four; the read that follows shows
  // that the refused write did not replace the first two either.
  EXPECT_EQ(two.answer("#WLwA300B310C320D330"), "WLwERR");
  EXPECT_EQ(two.answer("#WLr"), "WLrA300B310");

  UlmarDadModel fixed;
  fixed.setOption("type", "QORFIX400");
  fixed.setOption("model", "4");
  // The items are well formed, in channel order and within 400 nm, so the refusal is not one of
  // format or range, and the defaults must still be read back afterwards.
  EXPECT_EQ(fixed.answer("#WLwA300B310C320D330"), "WLwERR");
  EXPECT_EQ(fixed.answer("#WLr"), "WLrA254B280C230D320");
}

TEST(UlmarDadSim, DChannelCommandsByVariant) {
  struct Case {
    const char* setting;
    const char* read;
    const char* write;
  } cases[] = {
      {"on", "ODr0", "OTw00100"},
      {"off", "???ERR", "???ERR"},       // an instrument without them does not know the commands
      {"refused", "ODrERR", "OTwERR"},
  };
  for (const auto& c : cases) {
    UlmarDadModel m;
    m.setOption("d-functions", c.setting);
    EXPECT_EQ(m.answer("#ODr"), c.read) << c.setting;
    EXPECT_EQ(m.answer("#OTw00100"), c.write) << c.setting;
  }
}

// The error word is kept as one 32-bit number but sent in two orders: #STr gives the lowest byte
// first, the #CRr report gives ordinary hex with the highest first.
TEST(UlmarDadSim, StatusAndReportCarryTheErrorWord) {
  UlmarDadModel m;
  m.setOption("errors", "00000E00");  // bits 9 to 11: bytes 00 0E 00 00
  EXPECT_EQ(m.answer("#STr"), "STr02000E0000");
  // Setting the whole word replaces the earlier one: the second byte sent below is 02, no longer
  // 0E. The single bit is then added to it: 80000201 with bit 25 (02000000) makes 82000201, sent
  // as 01 02 00 82.
  m.setOption("errors", "80000201");
  m.setOption("error", "25");
  EXPECT_EQ(m.answer("#STr"), "STr0201020082") << "state, then the error word lowest byte first";
  auto items = testing::reportItems(m.answer("#CRr"));
  EXPECT_EQ(items["Type"], "ULMARDAD");
  EXPECT_EQ(items["Serial"], "UD-2041");
  EXPECT_EQ(items["Firmware"], "1.15");
  EXPECT_EQ(items["Lamp hours"], "1234.56");
  EXPECT_EQ(items["State"], "2");
  EXPECT_EQ(items["Errors"], "82000201");
  EXPECT_EQ(items["Channels"], "4");
  // Clearing bits 31 and 0 takes 82000201 to 02000200, which goes out as 00 02 00 02. The other
  // bits must stay.
  m.setErrorBit(31, false);
  m.setErrorBit(0, false);
  EXPECT_EQ(m.answer("#STr"), "STr0200020002");
}

// The value is limited to 5000.00 mAU either way, and the flag tells a limited value from a
// measured one: 6000 mAU goes out as +500000 with flag 1, while 4999.99 is still +499999 with flag
// 0.
TEST(UlmarDadSim, StreamItems) {
  // Letter, sign and six digits of 0.01 mAU, ":", range flag: ten characters.
  struct Case {
    int channel;
    double mau;
    const char* item;
  } cases[] = {
      {0, 12.34, "A+001234:0"}, {1, -0.5, "B-000050:0"}, {2, 0.0, "C+000000:0"}, {3, 4999.99, "D+499999:0"},
      {0, 6000.0, "A+500000:1"},   // over range
      {1, -7000.0, "B-500000:2"},  // under range
  };
  for (const auto& c : cases) EXPECT_EQ(ulmardad::streamItem(c.channel, c.mau), c.item) << c.mau;
}

// A stream line read as a host reads it: item i at 3 + 10 i, letter, the value up to ":" at +8, the flag at +9.
std::vector<double> ulmarStreamValues(const std::string& line, int channels) {
  // The line comes straight from the model, without a line feed, so two channels make exactly 3 +
  // 20 = 23 characters. The second item then starts at 13, with its ":" at 21 and its flag at 22.
  std::vector<double> out;
  EXPECT_EQ(line.substr(0, 3), "ABs");
  EXPECT_EQ(line.size(), 3u + 10u * static_cast<std::size_t>(channels)) << line;
  for (int i = 0; i < channels; ++i) {
    const std::size_t p = 3 + 10 * static_cast<std::size_t>(i);
    // The EXPECT on the size does not end the function, so a short line has to stop the loop here
    // before it is indexed past its end. The caller then sees too few values.
    if (p + 10 > line.size()) break;
    EXPECT_EQ(line[p], 'A' + i);
    EXPECT_EQ(line[p + 8], ':');
    // Only lines with every channel in range can be read with this helper; a limited value would
    // fail here and not pass for a measurement.
    EXPECT_EQ(line[p + 9], '0');
    // Seven characters are the sign and six digits, read in base ten despite the leading zeros:
    // "+001234" gives 1234, which is 12.34 mAU.
    out.push_back(std::stol(line.substr(p + 1, 7)) * 0.01);
  }
  return out;
}

TEST(UlmarDadSim, StreamLineCarriesEachChannelAtItsWavelength) {
  // The synthetic signal is in AU and the stream in mAU, hence the factor 1000. The tolerance of
  // 0.005 used with it is half of the last digit sent, so a value may differ by its rounding and
  // no more.
  auto mau = [](double nm, double s) { return 1000.0 * tavra::absorbanceAu(nm, s); };
  UlmarDadModel two;
  two.setOption("model", "D");
  ASSERT_EQ(two.answer("#WLwA254B280"), "WLwA254B280");
  for (const double t : {0.5, 2.0, 4.5}) {
    const auto v = ulmarStreamValues(two.streamLine(t), 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], mau(254, t), 0.005) << t;
    EXPECT_NEAR(v[1], mau(280, t), 0.005) << t;
  }
  EXPECT_GT(ulmarStreamValues(two.streamLine(2.0), 2)[0], 800.0) << "the first compound's apex at 254 nm";

  // Channel D by the D function: 1 is A+B.
  UlmarDadModel four;
  ASSERT_EQ(four.answer("#ODw1"), "ODw1");
  const auto v = ulmarStreamValues(four.streamLine(2.0), 4);
  ASSERT_EQ(v.size(), 4u);
  // A sum of two channels may carry the rounding of both, so the tolerance is twice that of a
  // single channel.
  EXPECT_NEAR(v[3], mau(254, 2.0) + mau(280, 2.0), 0.01);
  UlmarDadModel without;
  without.setOption("d-functions", "off");
  // The answer is left unchecked because this variant refuses the command as unknown. What matters
  // is the next line: channel D must go on measuring at its own default, 320 nm.
  without.answer("#ODw1");
  EXPECT_NEAR(ulmarStreamValues(without.streamLine(2.0), 4)[3], mau(320, 2.0), 0.005) << "D measured";
}

// The autozero stores the absorbance at signal time 0 and restarts the signal. The lines are read
// straight after the ZRwT answer, so the zero has to be in force by then and not only once the
// autozero state is over.
TEST(UlmarDadSim, AutozeroTakesTheBaselineToZero) {
  UlmarDadModel m;
  const double before = ulmarStreamValues(m.streamLine(0.0), 4)[0];
  EXPECT_GT(before, 5.0) << "the solvent background at 254 nm";
  ASSERT_EQ(m.answer("#ZRw"), "ZRwT");
  EXPECT_DOUBLE_EQ(m.signalSeconds(), 0.1) << "the first line after the autozero, one period in";
  // At 0 s and 9.5 s the signal is at its baseline, so both must read zero. The check at 2 s that
  // follows, on the first compound's apex, shows that only the stored background is taken off and
  // the peak keeps its height.
  for (const double t : {0.0, 9.5}) EXPECT_NEAR(ulmarStreamValues(m.streamLine(t), 4)[0], 0.0, 0.01) << t;
  EXPECT_NEAR(ulmarStreamValues(m.streamLine(2.0), 4)[0],
              1000.0 * (tavra::absorbanceAu(254, 2.0) - tavra::absorbanceAu(254, 0.0)), 0.005);
}

// The value is a magnitude beside a sign bit, not two's complement: -1 mAU is 100 (0x64) with bit
// 21 set, 0x200064. What rounds to zero loses its sign, so -0.004 gives 0. The largest magnitude
// is 0x1FFFFF, 20971.51 mAU; beyond it -25000 becomes 0x800000 + 0x200000 + 0x1FFFFF = 0xBFFFFF.
TEST(UlmarDadSim, AbsorbanceSamples) {
  // 0.01 mAU in bits 0-20, bit 21 the sign, bits 22-23 the range flag.
  struct Case {
    double mau;
    unsigned sample;
  } cases[] = {
      {1.0, 0x000064}, {-1.0, 0x200064}, {0.004, 0x000000}, {-0.004, 0x000000}, {20971.5, 0x1FFFFE},
      {25000.0, 0x5FFFFF},   // over: flag 1, the value at the limit
      {-25000.0, 0xBFFFFF},  // under: flag 2, sign, the limit
  };
  for (const auto& c : cases) EXPECT_EQ(ulmardad::absorbanceSample(c.mau), c.sample) << c.mau;
}

long ulmarHex(const std::string& s, std::size_t pos, std::size_t width) {
  EXPECT_LE(pos + width, s.size());
  return std::stol(s.substr(pos, width), nullptr, 16);
}

// The scan reply checked by its layout: echo, X first, Y last, Z width, ":", samples, ":", sum, and nothing else;
// the sum is that of the sample characters taken as signed bytes, masked to 24 bits.
std::vector<long> ulmarScanSamples(const std::string& reply, const char* echo, int first, int last, int width) {
  EXPECT_EQ(reply.substr(0, 3), echo);
  EXPECT_EQ(reply.substr(3, 11), ascii::format("X%03XY%03XZ%X:", first, last, width));
  // Number of sample characters, both ends of the window included: 200 to 201 nm at width 4 gives
  // 2 * 4 = 8. The 21 added below are the echo (3), the header (11), the second ":" (1) and the
  // sum (6).
  const std::size_t l = static_cast<std::size_t>((last - first + 1) * width);
  EXPECT_EQ(reply.size(), l + 21) << "exactly the layout";
  // With another length the fixed positions below would point at the wrong characters or past the
  // end, so the samples are given up. An empty result is what callers see after such a failure.
  if (reply.size() != l + 21) return {};
  EXPECT_EQ(reply[14 + l], ':');
  long sum = 0;
  // The sum runs over the characters as sent, not over the values they stand for: a sample "0064"
  // adds 48 + 48 + 54 + 52 = 202. The header and both colons are left out.
  for (std::size_t i = 14; i < 14 + l; ++i) sum += static_cast<signed char>(reply[i]);
  EXPECT_EQ(ulmarHex(reply, 15 + l, 6), sum & 0xFFFFFF);
  std::vector<long> samples;
  for (std::size_t i = 0; i < l; i += static_cast<std::size_t>(width))
    samples.push_back(ulmarHex(reply, 14 + i, static_cast<std::size_t>(width)));
  return samples;
}

TEST(UlmarDadSim, ScansByTheirLayoutAndSum) {
  UlmarDadModel m;
  ASSERT_EQ(m.answer("#WSwX200Y201"), "WSwX200Y201");
  const std::string smallest = m.answer("#SIr");
  EXPECT_EQ(smallest.substr(0, 14), "SIrX0C8Y0C9Z4:") << "0C8 to 0C9: two samples of four digits";
  EXPECT_EQ(smallest.size(), 29u);
  ulmarScanSamples(smallest, "SIr", 200, 201, 4);

  ASSERT_EQ(m.answer("#WSwX220Y300"), "WSwX220Y300");
  // A scan is computed for this one signal time, whatever the stream has reached, so the expected
  // spectrum is taken at the same second.
  const double scanS = ulmardad::kScanSeconds;
  auto mau = [&](int nm) { return 1000.0 * tavra::absorbanceAu(nm, scanS); };
  const auto absorbance = ulmarScanSamples(m.answer("#SAr"), "SAr", 220, 300, 6);
  ASSERT_EQ(absorbance.size(), 81u);
  for (std::size_t i = 0; i < absorbance.size(); ++i) {
    const long c = absorbance[i];
    // Undoes the sample format by hand: the low 21 bits are hundredths of a mAU, and bit 21 turns
    // the sign.
    const double value = (c & 0x1FFFFF) * 0.01 * ((c & (1 << 21)) ? -1 : 1);
    EXPECT_EQ(c >> 22, 0) << "no range flag";
    EXPECT_NEAR(value, mau(220 + static_cast<int>(i)), 0.005) << 220 + i;
  }
  const auto intensity = ulmarScanSamples(m.answer("#SIr"), "SIr", 220, 300, 4);
  ASSERT_EQ(intensity.size(), 81u);
  for (std::size_t i = 0; i < intensity.size(); ++i) {
    EXPECT_EQ(intensity[i] >> 15, 0) << "flag";
    // Intensity is the light let through, 100 % * 10^-AU, in hundredths of a percent: 1000 mAU
    // would be 10 %, sent as 1000. The low 15 bits hold the value; the top bit, checked above, is
    // the flag.
    EXPECT_NEAR((intensity[i] & 0x7FFF) * 0.01, 100.0 * std::pow(10.0, -mau(220 + static_cast<int>(i)) / 1000.0),
                0.005);
  }
  // After an autozero the absorbance scan reads against the zero.
  ASSERT_EQ(m.answer("#ZRw"), "ZRwT");
  // Puts the model's clock a second ahead, by which time the autozero is over; the scan is asked
  // for at such a time too, so the test need not wait.
  m.answer("#STr", Clock::now() + 1s);
  const auto zeroed = ulmarScanSamples(m.answer("#SAr", Clock::now() + 1s), "SAr", 220, 300, 6);
  ASSERT_FALSE(zeroed.empty());
  // Sample 34 of a window from 220 nm is the one at 254 nm. Only the value bits are read, so the
  // comparison needs a wavelength where the signal at the scan's time lies above the zero.
  EXPECT_NEAR((zeroed[34] & 0x1FFFFF) * 0.01, mau(254) - 1000.0 * tavra::absorbanceAu(254, 0.0), 0.005);
}

TEST(UlmarDadSim, IntensityPerChannel) {
  // Per channel: letter, 0.01 % in five digits, ":", flag "0".
  UlmarDadModel m;
  m.setOption("model", "D");
  const std::string reply = m.answer("#ITr");
  // Model D has two channels, by default at 254 and 280 nm, so the answer is 3 + 2 * 8 = 19
  // characters with nothing behind the last item.
  ASSERT_EQ(reply.size(), 3u + 2 * 8) << reply;
  for (int i = 0; i < 2; ++i) {
    const std::string item = reply.substr(3 + 8 * static_cast<std::size_t>(i), 8);
    EXPECT_EQ(item[0], 'A' + i);
    EXPECT_EQ(item[6], ':');
    EXPECT_EQ(item[7], '0');
    EXPECT_NEAR(std::stol(item.substr(1, 5)) * 0.01, ulmardad::intensityPercent(i == 0 ? 254 : 280), 0.005);
  }
}

TEST(UlmarDadSim, ActionLogHoldsEveryCommandTaken) {
  const std::string path = ::testing::TempDir() + "ulmardad_actions.log";
  // The whole file is compared at the end, so lines left by an earlier run have to go first.
  std::remove(path.c_str());
  UlmarDadModel m;
  m.setOption("action-log", path);
  const auto t0 = Clock::now();
  const std::pair<int, const char*> requests[] = {
      {0, "#SFw05"}, {0, "#SFw07"}, {250, "#WLwA254B280C230D320"}, {500, "#LPwT"}, {1500, "#ZRw"},
      {1500, "#STr"}, {1750, "#ABs"}, {2000, "#ABu"}, {2000, "#LPwF"}, {2000, "#ZRw"},
  };
  // Ten requests leave seven actions: "#SFw07" is refused, "#STr" only reads, and the last "#ZRw"
  // comes after the lamp went off. The "#LPwT" at 500 ms finds the lamp already on and is logged
  // all the same.
  for (const auto& [ms, r] : requests) m.answer(r, t0 + std::chrono::milliseconds(ms));
  // Refusals, reads and the dark autozero are not taken.
  const std::vector<std::pair<double, std::string>> expected = {
      {0.0, "SFw05"}, {0.25, "WLwA254B280C230D320"}, {0.5, "LPwT"}, {1.5, "ZRw"},
      {1.75, "ABs"},  {2.0, "ABu"},                  {2.0, "LPwF"},
  };
  // Each line has the seconds since power-on (the model's construction, a
  // moment before t0) and the command.
  auto check = [&](const std::vector<std::string>& lines) {
    // An ASSERT here leaves only the lambda, which is enough to keep expected[i] below within its
    // bounds.
    ASSERT_EQ(lines.size(), expected.size());
    double powerOnToT0 = 0.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(lines[i]);
      const std::size_t blank = lines[i].find(' ');
      ASSERT_NE(blank, std::string::npos);
      const double seconds = std::stod(lines[i].substr(0, blank));
      EXPECT_EQ(lines[i].substr(blank + 1), expected[i].second);
      // The first request was sent at t0 itself, so its logged time is the gap between power-on
      // and t0. Taking it off the other times makes them comparable with the offsets.
      if (i == 0) powerOnToT0 = seconds;
      EXPECT_NEAR(seconds - powerOnToT0, expected[i].first, 0.0015);
    }
    EXPECT_GE(powerOnToT0, 0.0);
    EXPECT_LT(powerOnToT0, 1.0);
  };
  std::vector<std::string> logged;
  for (const auto& a : m.actions()) logged.push_back(ulmardad::actionLine(a));
  check(logged);
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  // The model is still alive here, so the file must already hold each action as it was taken and
  // not only after the model is closed. Its text must equal actionLine's for the same actions.
  EXPECT_EQ(lines, logged);
}

// The values sit just outside what is allowed where there is a limit: nine hex digits overflow the
// 32-bit error word, and 32 is one past its last bit. An unknown key is refused the same way as a
// bad value.
TEST(UlmarDadSim, RefusesBadSettings) {
  UlmarDadModel m;
  for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const char*>>{
           {"model", "AB"}, {"model", ""}, {"errors", "xyz"}, {"errors", "1FFFFFFFF"}, {"error", "32"},
           {"lamp", "dim"}, {"firmware", "12345"}, {"inputs", "4"}, {"d-functions", "maybe"},
           {"fault-error", "-1"}, {"colour", "red"}}) {
    EXPECT_THROW(m.setOption(key, value), std::invalid_argument) << key << "=" << value;
  }
  m.setOption("lamp", "off");
  m.setOption("firmware", "0203");
  // All the refused settings went to this same model, so the zero error word also shows that
  // neither "errors" nor "error" left anything behind when it threw.
  EXPECT_EQ(m.answer("#STr"), "STr0000000000");
  EXPECT_EQ(m.answer("#SWr"), "SWr0203");
}

}  // namespace
}  // namespace kvo::sim
