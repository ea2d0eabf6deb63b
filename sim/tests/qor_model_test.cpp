// The Qor simulator: its answers to the command set with their refusals,
// both instruments, the status lines, the digital inputs on the serial
// pair's modem lines, and its faults over TCP.
#include "kvo/sim/qor_model.h"

#include <gtest/gtest.h>

#include "kvo/sim/cli.h"
#include "kvo/sim/faults.h"
#include "kvo/sim/serial_pair_endpoint.h"
#include "kvo/sim/tcp_endpoint.h"
#include "sim_test_util.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;
using testing::TcpClient;

// Shared by the TCP tests here; they pass port 0 and ask the endpoint which port it got.
constexpr const char* kAddress = "127.0.0.180";

// One model takes the whole table, so the order of rows matters: reads see earlier writes, and a
// refused write such as "#SFw99" must leave the stored value alone.
TEST(QorSim, AnswersTheCommandSet) {
  QorModel m;
  struct Case {
    const char* request;
    const char* answer;
  } cases[] = {
      {"#DTr", "DTrQor18DAD800"},
      {"#MDr", "MDrSQX7"},
      {"#SWr", "SWr0105"},
      {"#LLr", "LLrL00H012345"},
      {"#SFr", "SFr10"},
      {"#SFw05", "SFw"},
      {"#SFr", "SFr05"},
      {"#SFw5", "SFwERR"},      // two digits on the wire
      {"#SFw99", "SFwERR"},     // beyond the instrument's rates
      {"#OTw00100", "OTw"},
      {"#OTr", "OTr00100"},
      {"#BMw1F", "BMw"},
      {"#BMr", "BMr1F"},
      {"#WLwA254B280", "WLw"},
      {"#WLr", "WLrA254B280C230D320"},
      {"#WLwA999", "WLwERR"},   // outside the wavelength range
      {"#WRr", "WRrL190U800"},
      {"#WSwX250Y350", "WSw"},
      {"#DSwB4W0R0", "DSw"},
      {"#DSr", "DSrB4W0R0"},
      {"#AOwA-005B+000C+012D+100", "AOw"},
      {"#AOr", "AOrA-005B+000C+012D+100"},
      {"#AGwA1B2C3D4", "AGw"},
      {"#AGr", "AGrA1B2C3D4"},
      {"#FGwI53O21", "FGw"},
      {"#FGr", "FGrI53O21"},
      {"#FTwA+1000B-0020", "FTw"},
      {"#FTr", "FTrA+1000B-0020"},
      {"#FSwC0", "FSw"},
      {"#FSw01", "FSwERR"},
      {"#ZRw", "ZRwT"},
      {"#EMw", "EMwF"},         // not in scan mode
      {"#MFwT", "MFw"},
      {"#EMw", "EMwT"},
      {"#GMw", "GMwT"},
      {"#LPwF", "LPw"},
      {"#ZRw", "ZRwF"},         // no autozero without the lamp
      {"#AXs", "AXsERR"},       // nor data lines
      {"#MSwS1A0I0Q2", "MSw"},
      {"#SAs", "SAsERR"},       // series 18 starts its spectra with MS
      {"#QQq", "???ERR"},
      {"garbage", "???ERR"},
  };
  for (const auto& c : cases) EXPECT_EQ(m.answer(c.request), c.answer) << c.request;
  EXPECT_EQ(m.outputs(), 3);
  EXPECT_EQ(m.wavelengths()[1], 280);
  EXPECT_EQ(m.window(), std::make_pair(250, 350));
  // Of the two "#ZRw" requests that could count, the one after "#LPwF" was refused, so the total
  // stays at one.
  EXPECT_EQ(m.autozeros(), 1);
  EXPECT_TRUE(m.scanMode());
}

TEST(QorSim, OlderInstrumentRefusesTheSeries18Settings) {
  QorModel m(qor::olderTwoChannel());
  EXPECT_FALSE(m.isSeries18());
  for (const char* request : {"#BMr", "#NRw1", "#DSr", "#AGr", "#AOr", "#FGr", "#FTr", "#XNr", "#SYr0", "#HCw",
                              "#MSwS1A0I0Q2"}) {
    // A refusal repeats the three command letters after "#": "#NRw1" must give "NRwERR", without
    // the argument.
    const std::string echo = std::string(request).substr(1, 3);
    EXPECT_EQ(m.answer(request), echo + "ERR") << request;
  }
  EXPECT_EQ(m.answer("#DTr"), "DTrQorUV2");
  EXPECT_EQ(m.answer("#WLr"), "WLrA254B280");
  EXPECT_EQ(m.answer("#WLwA254B280C300"), "WLwERR") << "two channels only";
  EXPECT_EQ(m.answer("#SAs"), "SAsERR") << "the two-channel model has no spectra";
  // A second instrument is needed because the first keeps its two-channel model, which refuses
  // spectra; setting the model to S4 enables them.
  QorModel spectral(qor::olderTwoChannel());
  spectral.setOption("model", "S4");
  EXPECT_EQ(spectral.answer("#SAs"), "") << "spectra start without an answer";
  EXPECT_TRUE(spectral.spectraStream());
  EXPECT_EQ(spectral.answer("#SAu"), "SAu");
  m.setErrorMask(0x00800008);
  m.setState(2);
  const std::string status = m.answer("#SXr");
  EXPECT_EQ(status.substr(0, 13), "SXr0208008000") << "state, then the error word lowest byte first";
  // The checksum covers the ten digits of state and errors, without the echo; substr(14) steps
  // over the one character between them and the sum.
  EXPECT_EQ(status.substr(14), qor::checkSum16(status.substr(3, 10)));
}

TEST(QorSim, StatusRecordOfSeries18) {
  QorModel m;
  // The mask is sent lowest byte first: bit 3 makes the first byte 08, and bit 57 is bit 1 of the
  // eighth byte, 02, hence "0800000000000002" below.
  m.setErrorMask((1ull << 57) | (1ull << 3));
  m.setInputs(true, false);
  m.answer("#FSw40");
  const std::string line = m.answer("#SYr2");
  // Echo, 96 digits, a separator and four checksum digits make 104; answer() returns the text
  // without the line feed that the TCP clients see.
  ASSERT_EQ(line.size(), 3u + 96 + 1 + 4);
  const std::string digits = line.substr(3, 96);
  EXPECT_EQ(digits.substr(0, 4), "0202") << "page type 2, state 2";
  EXPECT_EQ(digits.substr(10, 2), "42") << "input 1 on (bit 0 clear), input 2 off, output 1 on";
  EXPECT_EQ(digits.substr(24, 16), "0800000000000002");
  EXPECT_EQ(digits.substr(48, 8), "00000BB8") << "page words name their page (3000)";
  EXPECT_EQ(line.substr(100), qor::checkSum16(digits));
  EXPECT_EQ(m.answer("#SYr8"), "SYrERR");
}

TEST(QorSim, InputsAreTheSerialPairsModemLines) {
  SerialPairEndpoint endpoint(std::make_unique<QorModel>(), "qor-sim-inputs");
  // The cast holds because this endpoint was built with a QorModel. Going through withModel
  // reaches the model that the endpoint is running.
  endpoint.withModel([](Model& m, Session&) { static_cast<QorModel&>(m).setInputs(true, false); });
  ModemLines lines;
  // The lines follow the inputs after a delay, so the test polls. Both lines are tested in one
  // condition, since one may change before the other.
  ASSERT_TRUE(testing::waitFor([&] {
    endpoint.withModel([&](Model&, Session& s) { lines = s.modemLines(); });
    return !lines.cts && lines.dsr;
  })) << "input 1 on: CTS inactive; input 2 off: DSR active";
  // Swapping both inputs makes both lines change, so neither can pass by keeping its earlier
  // level.
  endpoint.withModel([](Model& m, Session&) { static_cast<QorModel&>(m).setInputs(false, true); });
  ASSERT_TRUE(testing::waitFor([&] {
    endpoint.withModel([&](Model&, Session& s) { lines = s.modemLines(); });
    return lines.cts && !lines.dsr;
  }));
}

TEST(QorSim, FaultsOverTcp) {
  TcpEndpoint endpoint(std::make_unique<QorModel>(), kAddress, 0);
  TcpClient client(kAddress, endpoint.port());
  client.send("#SNr\n");
  EXPECT_EQ(client.readLine(), "SNr18-0042\n");

  endpoint.faults().set(parseFaultPlan("error"));
  client.send("#SNr\n");
  EXPECT_EQ(client.readLine(), "SNrERR\n") << "the instrument-error switch refuses";
  endpoint.faults().set(parseFaultPlan("bad-crc,times=1"));
  client.send("#SYr0\n");
  const auto damaged = client.readLine();
  ASSERT_TRUE(damaged);
  const std::string digits = damaged->substr(3, 96);
  EXPECT_NE(damaged->substr(100, 4), qor::checkSum16(digits)) << "the checksum digits are damaged";
  // The fault must touch the four checksum digits alone: the echo and the 96 digits still stand at
  // the front of the line.
  EXPECT_EQ(damaged->substr(0, 99), "SYr" + digits);

  endpoint.faults().set(parseFaultPlan(""));
  // The filler line is 5000 characters and a line feed, hence 5001, and it comes ahead of the real
  // answer, which must still arrive.
  endpoint.withModel([](Model& m, Session&) { m.setOption("overlong", "5000"); });
  client.send("#TCr\n");
  EXPECT_EQ(client.readLine()->size(), 5001u);
  EXPECT_EQ(client.readLine(), "TCr3\n");
}

TEST(QorSim, SettingsFromTheCommandLine) {
  const auto options = parseRunOptions({"qor", "--tcp", std::string(kAddress) + ":0", "--set", "variant=old",
                                        "--set", "serial=A/../1", "--set", "errors=800000"});
  auto endpoint = startEndpoint(options);
  auto* tcp = dynamic_cast<TcpEndpoint*>(endpoint.get());
  ASSERT_NE(tcp, nullptr);
  TcpClient client(kAddress, tcp->port());
  // Three requests go out in one write; the model has to split them at the line feeds and answer
  // in the same order.
  client.send("#DTr\n#SNr\n#SXr\n");
  EXPECT_EQ(client.readLine(), "DTrQorUV2\n");
  EXPECT_EQ(client.readLine(), "SNrA/../1\n");
  // "errors" is read as hex: 800000 sets bit 23, which is 00008000 with the lowest byte first,
  // after state 02.
  EXPECT_EQ(client.readLine()->substr(0, 13), "SXr0200008000");
  for (const char* bad : {"variant=new", "inputs=4", "firmware=xyz", "colour=red", "errors=", "errors=1FFFFFFFFFFFFFFFF"}) {
    // Parsing stays outside the expectation because it accepts these settings; the refusal comes
    // when the endpoint is started. The last value needs 65 bits, one more than the error mask
    // holds.
    auto o = parseRunOptions({"qor", "--tcp", std::string(kAddress) + ":0", "--set", bad});
    EXPECT_THROW(startEndpoint(o), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace kvo::sim
