// The Ubra simulator on a clock the test moves: every expected line is worked
// by hand from the pump's command table (scales of each model, the status
// code's digits, the refusals), the pressure from column x flow and its time
// constant, and the action log line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "kvo/sim/ubra_model.h"

namespace kvo::sim {
namespace {

using namespace std::chrono_literals;

// A host on its own clock: `at(s)` moves to s seconds after power-on.
struct UbraBench {
  explicit UbraBench(ubra::Options options = {}) : pump(std::move(options), t0) {}
  std::string ask(const std::string& request) { return pump.answer(request, now); }
  UbraBench& at(double seconds) {
    now = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    return *this;
  }
  Clock::time_point t0 = Clock::now();
  UbraModel pump;
  Clock::time_point now = t0;
};

// A host's exchange, line by line: each request with the answer worked by hand.
struct Exchange {
  const char *request, *answer;
};
void expectAnswers(UbraBench& b, std::initializer_list<Exchange> lines) {
  for (const Exchange& x : lines) EXPECT_EQ(b.ask(x.request), x.answer) << x.request;
}

ubra::Options immediatePressure(const std::string& model, double column) {
  ubra::Options o;
  o.model = model;
  o.column = column;
  o.pressureLag = 0ms;
  return o;
}

TEST(UbraModelTable, EachModelAnswersInItsOwnScales) {
  // Column 1 MPa per ml/min, no lag: the pressure in MPa equals the flow in ml/min.
  struct Case {
    const char* model;
    const char* flowWrite;    // the host's coarse write
    const char* coarseFlow;   // FAr while running
    const char* fineFlow;     // FBr
    const char* pressure;     // PAr
    const char* limit;        // PSr at power-on: the maximum pressure
    const char* limitOk;      // the highest limit taken
    const char* limitTooHigh;
    const char* flowTooHigh;  // one coarse unit above the maximum flow
  } cases[] = {
      {"UBRAS050", "#FSw010", "FAr10", "FBr100", "PAr100", "PSr300", "#PSw300", "#PSw301", "#FSw051"},
      {"UBRAS100", "#FSw010", "FAr10", "FBr100", "PAr100", "PSr150", "#PSw150", "#PSw151", "#FSw101"},
      {"UBRAS300", "#FSw005", "FAr5", "FBr50", "PAr50", "PSr70", "#PSw070", "#PSw071", "#FSw301"},
      // The 10 ml/min heads: coarse in 0.1 ml/min, fine in 0.01; 2.5 ml/min is written as 025.
      {"UBRAS010", "#FSw025", "FAr25", "FBr250", "PAr25", "PSr400", "#PSw400", "#PSw401", "#FSw101"},
      {"ZORVA010PP", "#FSw025", "FAr25", "FBr250", "PAr25", "PSr400", "#PSw400", "#PSw401", "#FSw101"},
      // Below 7 MPa the pressure goes in 0.01 MPa.
      {"UBRA250", "#FSw002", "FAr2", "FBr20", "PAr200", "PSr689", "#PSw689", "#PSw690", "#FSw251"},
      {"UBRA300", "#FSw002", "FAr2", "FBr20", "PAr200", "PSr689", "#PSw689", "#PSw690", "#FSw301"},
      {"UBRA400", "#FSw003", "FAr3", "FBr30", "PAr300", "PSr500", "#PSw500", "#PSw501", "#FSw401"},
      {"UBRAS200", "#FSw005", "FAr5", "FBr50", "PAr50", "PSr100", "#PSw100", "#PSw101", "#FSw201"},
      // A word outside the table: 10 ml/min and 40 MPa in the common scales.
      {"UBRAS075", "#FSw005", "FAr5", "FBr50", "PAr50", "PSr400", "#PSw400", "#PSw401", "#FSw011"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    UbraBench b(immediatePressure(c.model, 1.0));
    EXPECT_EQ(b.ask("#IDr"), std::string("IDr") + c.model + "-FW1.20-SNUB000001");
    EXPECT_EQ(b.ask("#PSr"), c.limit);
    EXPECT_EQ(b.ask(c.limitTooHigh), "PSwERR");
    EXPECT_EQ(b.ask(c.limitOk), "PSw");
    EXPECT_EQ(b.ask(c.flowTooHigh), "FSwERR");
    EXPECT_EQ(b.ask(c.flowWrite), "FSw");
    EXPECT_EQ(b.ask("#FSr"), "FSr" + std::to_string(std::stol(c.flowWrite + 4)));
    EXPECT_EQ(b.ask("#FAr"), "FAr0") << "idle: no flow";
    EXPECT_EQ(b.ask("#STw2"), "STw");
    EXPECT_EQ(b.ask("#FAr"), c.coarseFlow);
    EXPECT_EQ(b.ask("#FBr"), c.fineFlow);
    EXPECT_EQ(b.ask("#FFr"), std::string("FFr") + (c.fineFlow + 3));
    EXPECT_EQ(b.ask("#PAr"), c.pressure);
  }
}

TEST(UbraModelTable, IdentificationLeavesOutTheFieldsItHasNot) {
  struct Case {
    const char *firmware, *serial, *reply;
  } cases[] = {{"2.05", "123", "IDrUBRAS050-FW2.05-SN123"},
               {"2.05", "", "IDrUBRAS050-FW2.05"},
               {"", "123", "IDrUBRAS050-SN123"},
               {"", "", "IDrUBRAS050"}};
  for (const Case& c : cases) {
    UbraModel pump;
    pump.setOption("firmware", c.firmware);
    pump.setOption("serial", c.serial);
    EXPECT_EQ(pump.answer("#IDr", Clock::now()), c.reply);
  }
  UbraModel pump;
  for (const char* bad : {"UBRA-400", "", "UBRA 400"})
    EXPECT_THROW(pump.setOption("model", bad), std::invalid_argument) << bad;
  EXPECT_THROW(pump.setOption("serial", "A-1"), std::invalid_argument);
}

TEST(UbraModelWire, FineSetPointsAndAPumpWithoutThem) {
  UbraBench b(immediatePressure("UBRAS050", 1.0));
  // 1.5 ml/min in 0.1 ml/min, at least four digits.
  EXPECT_EQ(b.ask("#FFw0015"), "FFw");
  EXPECT_EQ(b.ask("#FFr"), "FFr15");
  EXPECT_EQ(b.ask("#FSr"), "FSr2") << "1.5 ml/min rounds to 2 in whole ml/min";
  EXPECT_EQ(b.ask("#FFw0501"), "FFwERR") << "50.1 ml/min is above the maximum";
  EXPECT_EQ(b.ask("#FFw0500"), "FFw");

  // A pump without the fine flow refuses its commands (the host then keeps to FA and FS).
  ubra::Options coarse = immediatePressure("UBRAS050", 1.0);
  coarse.fineFlow = false;
  UbraBench c(coarse);
  for (const char* request : {"#FFr", "#FBr", "#FFw0015"})
    EXPECT_EQ(c.ask(request), std::string(request + 1, 3) + "ERR") << request;
  EXPECT_EQ(c.ask("#FSw003"), "FSw");
  EXPECT_TRUE(c.pump.actions().size() == 1 && c.pump.setFlow() == 3.0);
}

TEST(UbraModelWire, RefusalsChangeNothing) {
  struct Case {
    const char *request, *reply;
  } cases[] = {
      {"#SCrX", "SCrERR"},     {"#STw4", "STwERR"},   {"#STw9", "STwERR"},     {"#STw", "STwERR"},
      {"#STw-1", "STwERR"},    {"#STw3", "STwERR"},  // purge run only from purge ready
      {"#FSw10", "FSwERR"},    {"#FSw 10", "FSwERR"}, {"#FSw", "FSwERR"},       {"#FSw1.5", "FSwERR"},
      {"#FSw0000000001", "FSwERR"}, {"#FFw015", "FFwERR"}, {"#PSw10", "PSwERR"}, {"#PSw-100", "PSwERR"},
      {"#CSw00", "CSwERR"},    {"#MSwX", "MSwERR"},   {"#IDrX", "IDrERR"},     {"#PArA", "PArERR"},
      {"#XYr", "???ERR"},      {"#SCw1", "???ERR"},   {"#FAw010", "???ERR"},   {"SCr", "???ERR"},
      {"#SC", "???ERR"},       {"IDr", "???ERR"},
  };
  UbraBench b;
  for (const Case& c : cases) EXPECT_EQ(b.ask(c.request), c.reply) << c.request;
  EXPECT_TRUE(b.pump.actions().empty());
  EXPECT_EQ(b.ask("#STr"), "STr0");
  EXPECT_EQ(b.ask("#FSr"), "FSr0");
  EXPECT_EQ(b.ask("#PSr"), "PSr300");
  EXPECT_EQ(b.pump.commandCounts().at("STw"), 5u) << "every request is counted, refused or not";
}

TEST(UbraModelWire, StatusCodeCarriesStateErrorAndInput) {
  UbraBench b(immediatePressure("UBRAS050", 1.0));
  EXPECT_EQ(b.ask("#SCr"), "SCr0");
  b.pump.setInput1(false);
  EXPECT_EQ(b.ask("#SCr"), "SCr4") << "input 1 low: bit 2 of the units";
  b.pump.setInput1(true);
  expectAnswers(b, {{"#FSw010", "FSw"}, {"#STw2", "STw"}, {"#SCr", "SCr2000"}});
  b.pump.raiseError(9, b.now);  // motor slip
  EXPECT_EQ(b.ask("#SCr"), "SCr4090");
  b.pump.setInput1(false);
  expectAnswers(b, {{"#SCr", "SCr4094"}, {"#STr", "STr4"}, {"#FAr", "FAr0"}});
  // An error is left only through idle; the pump then runs again.
  expectAnswers(b, {{"#STw2", "STwERR"}, {"#STw0", "STw"}, {"#SCr", "SCr4"}, {"#STw2", "STw"}, {"#FAr", "FAr10"}});

  ubra::Options failed;
  failed.error = 8;  // pressure sensor failure at power-on
  UbraBench f(failed);
  EXPECT_EQ(f.ask("#SCr"), "SCr4080");
}

TEST(UbraModelHydraulics, PressureFollowsTheFlowThroughTheColumnAndAPollCycleReadsIt) {
  ubra::Options o;
  o.column = 2.0;  // MPa per ml/min
  o.pressureLag = 1000ms;
  UbraBench b(o);
  auto lag = [](double from, double to, double seconds) { return to + (from - to) * std::exp(-seconds); };
  auto paLine = [](double mpa) { return "PAr" + std::to_string(std::lround(mpa * 10)); };  // 0.1 MPa
  b.ask("#FFw0050");  // 5 ml/min
  b.ask("#STw2");
  // The host's poll: status, flow, status, pressure, one a poll.
  const double p1 = lag(0, 10, 1.0);
  EXPECT_EQ(b.at(0.25).ask("#SCr"), "SCr2000");
  EXPECT_EQ(b.at(0.5).ask("#FBr"), "FBr50");
  EXPECT_EQ(b.at(0.75).ask("#SCr"), "SCr2000");
  EXPECT_EQ(b.at(1.0).ask("#PAr"), paLine(p1));
  EXPECT_EQ(paLine(p1), "PAr63");
  EXPECT_EQ(b.at(10).ask("#PAr"), "PAr100");

  // A lower flow: the pressure falls from where it stood towards 4 MPa.
  const double p10 = lag(0, 10, 10.0);
  b.at(10).ask("#FFw0020");
  EXPECT_EQ(b.at(11).ask("#PAr"), paLine(lag(p10, 4, 1.0)));
  EXPECT_NEAR(b.pump.pressure(b.now), lag(p10, 4, 1.0), 1e-9);

  // Idle: no flow, the pressure decays.
  b.at(20).ask("#STw0");
  const double p20 = lag(p10, 4, 10.0);
  EXPECT_EQ(b.at(20.5).ask("#FBr"), "FBr0");
  EXPECT_EQ(b.ask("#PAr"), paLine(lag(p20, 0, 0.5)));
}

TEST(UbraModelHydraulics, PressureReachingTheLimitStopsThePumpAtThatInstant) {
  ubra::Options o;
  o.column = 2.0;
  o.pressureLag = 1000ms;
  UbraBench b(o);
  EXPECT_EQ(b.ask("#PSw080"), "PSw");  // 8.0 MPa
  b.ask("#FFw0050");
  b.ask("#STw2");  // towards 10 MPa: 8 MPa after ln 5 s
  const double reached = std::log(5.0);
  EXPECT_EQ(b.at(reached - 0.01).ask("#SCr"), "SCr2000");
  EXPECT_EQ(b.at(2.0).ask("#SCr"), "SCr4020") << "pressure over the limit";
  EXPECT_EQ(b.ask("#FAr"), "FAr0");
  // Since the stop the pressure decays from the limit.
  EXPECT_NEAR(b.pump.pressure(b.now), 8.0 * std::exp(-(2.0 - reached)), 1e-6);
  EXPECT_EQ(b.ask("#STw0"), "STw");
  EXPECT_EQ(b.ask("#SCr"), "SCr0");
}

TEST(UbraModelHydraulics, PurgeGoesThroughTheBypassAndStopsAtThePurgeLimit) {
  ubra::Options o = immediatePressure("UBRAS050", 2.0);
  o.bypass = 0.01;  // 0.5 MPa at 50 ml/min
  UbraBench b(o);
  // The host's purge: the maximum flow, then idle, purge ready, purge run.
  expectAnswers(b, {{"#FSw050", "FSw"}, {"#STw0", "STw"}, {"#STw1", "STw"}, {"#STw3", "STw"}});
  expectAnswers(b, {{"#SCr", "SCr3000"}, {"#FAr", "FAr50"}, {"#PAr", "PAr5"}});
  // Stop: idle, nothing delivered.
  expectAnswers(b, {{"#STw0", "STw"}, {"#SCr", "SCr0"}, {"#FAr", "FAr0"}, {"#PAr", "PAr0"}});

  // A closed by-pass: 5 MPa against the 2.5 MPa purge limit.
  o.bypass = 0.1;
  UbraBench c(o);
  for (const char* request : {"#FSw050", "#STw1", "#STw3"}) c.ask(request);
  EXPECT_EQ(c.ask("#SCr"), "SCr4040") << "pressure over the purge limit";
  EXPECT_EQ(c.ask("#FAr"), "FAr0");
}

TEST(UbraModelHydraulics, CountersRunWithTheMotor) {
  ubra::Options o;
  o.totalSeconds = 3600;
  o.motorSeconds = 7200;
  o.revolutions = 1000;
  UbraBench b(o);
  b.ask("#FSw010");
  b.ask("#STw2");
  b.at(60).ask("#STw0");
  EXPECT_EQ(b.at(90.5).ask("#HDr"), "HDr3690");
  EXPECT_EQ(b.ask("#HMr"), "HMr7260");
  // 10 ml in a minute with the 0.5 ml stroke of the 50 ml/min head.
  EXPECT_EQ(b.ask("#HNr"), "HNr1020");
  expectAnswers(b, {{"#CSw000", "CSw"}, {"#CSw150", "CSw"}, {"#CSr", "CSr150"}, {"#MSw0", "MSw"}, {"#MSr", "MSr0"}});
}

TEST(UbraModelActions, EveryCommandTakenIsLoggedWithItsInstant) {
  char path[] = "/tmp/ubra-actions-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ubra::Options o;
  o.actionLogPath = path;
  UbraBench b(o);
  // Open, a method's flow and limit, a purge, a stop; refusals leave no line.
  b.at(0.0).ask("#STr");
  b.ask("#CSw000");
  b.ask("#MSw0");
  b.at(1.5).ask("#PSw150");
  b.ask("#FFw0125");
  b.ask("#STw2");
  b.at(2.25).ask("#STw3");
  b.at(3.0).ask("#FSw050");
  b.ask("#STw0");
  b.ask("#STw1");
  b.ask("#STw3");
  b.at(4.125).ask("#STw0");
  const std::vector<std::string> expected = {
      "0.000 cs 0.00",   "0.000 ms 0",      "1.500 limit 15.00", "1.500 flow 12.500", "1.500 state 2",
      "3.000 flow 50.000", "3.000 state 0", "3.000 state 1",     "3.000 state 3",     "4.125 state 0",
  };
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::remove(path);
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(b.pump.actions().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ubra::actionLine(b.pump.actions()[i]), expected[i]);
  EXPECT_EQ(b.pump.actions()[3].kind, ubra::Action::Kind::Flow);
  EXPECT_EQ(b.pump.actions()[9].at, b.now);
  EXPECT_EQ(b.pump.commandCounts().at("STw"), 6u);
}

}  // namespace
}  // namespace kvo::sim
